#pragma once

#include "common/Bitmap.h"

#include <QImage>
#include <functional>

// How a photograph is framed on the screen (the PhotoFit setting).
enum class PhotoFit {
    Whole = 0,     // all of it, aspect kept, centred; margins black or the backdrop
    Fill = 1,      // covering the screen, aspect kept, cropped about the centre
    AsBuiltIn = 2, // placed as the built-in pictures are (stretched, at a random place or top-left)
};

// A uniform random integer 0..n-1, 0 for n <= 1 (RandomGenerator::Random).
using FramingRandom = std::function<int(int)>;

// Composes the photograph (32-bit RGB, upright) onto screen, writing every pixel of it:
// - Whole: scaled up or down to fit, centred; the margins black, or with backdrop the same
//   photograph filling the screen, blurred and darkened (see PhotoBackdrop.h).
// - Fill: scaled to cover the screen, centred, the overhang cut off.
// - AsBuiltIn: stretched to the screen when stretchToFit or when the photograph is larger than
//   the screen on either side (the rule the built-in pictures follow on a small screen); else at
//   its own size at a random place (x = random(screen width - photo width), y likewise) when
//   randomPosition, or at the top-left corner; black around it.
// Damage is recorded when the screen tracks it.
void FramePhoto(const QImage& photo, Bitmap& screen, PhotoFit fit, bool backdrop, bool stretchToFit,
                bool randomPosition, const FramingRandom& random);
