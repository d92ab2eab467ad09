#pragma once

#include <QString>

// What a slideshow program supplies to the transition engine. Each program composes its own
// pictures and runs its cycle through a PictureCycle; the engine and the effect families call
// these.
class SlideshowHost {
public:
    virtual ~SlideshowHost() = default;

    // Advances the picture cycle: starts the next picture's transition or the pause.
    virtual void AdvanceSlideshow() = 0;

    // Composes the complete next screen for the picture file (the image the engine reveals
    // on the screen). Throws when the picture cannot be read; the exception travels out of
    // the effect's start to AdvanceSlideshow.
    virtual void PreparePicture(const QString& fileName) = 0;
};
