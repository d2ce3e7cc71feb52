#pragma once
// The bitmap a picture area's pixels are drawn on and read from. An empty
// picture first gets a white bitmap of the area's size in the screen's pixel
// format; an icon or a metafile has none and raises EInvalidOperation.
#include "app/PictureArea.h"
#include "platform/Bitmap.h"

namespace gyrelle::app {

// Bits per pixel of the bitmaps made for the screen.
inline constexpr int kScreenBitCount = 32;

gyrelle::Bitmap& DrawingSurface(PictureArea& area);

} // namespace gyrelle::app
