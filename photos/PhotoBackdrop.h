#pragma once

#include "common/Bitmap.h"

#include <QImage>

// Fills everything of screen but the rectangle keep with a backdrop made of the photograph: the
// photograph scaled to cover the screen (cropped about the centre), blurred and darkened to
// under half its brightness. Cheap at any size: the photograph is averaged down to one cell per
// 32 x 32 screen pixels, the cells are blurred and darkened, and the bilinear scaler spreads them
// over the margins only. Damage is recorded when the screen tracks it.
void DrawBackdrop(const QImage& photo, Bitmap& screen, const Rect& keep);
