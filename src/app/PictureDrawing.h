#pragma once
// Turns a bitmap into the drawing a picture area paints.
#include <QImage>
#include <QRect>
#include <QSize>

namespace gyrelle {
class Bitmap;
}

namespace gyrelle::app {

// stretched: the whole bitmap scaled to fill area, by nearest sampling (rows
// and columns dropped or repeated, never blended). Otherwise the part of the
// bitmap that fits in area, 1:1 from its top-left corner. Only the pixels that
// end up on screen are read, so the cost does not grow with the bitmap.
QImage DrawBitmap(const gyrelle::Bitmap& bitmap, QSize area, bool stretched);

// The pixels of `source` (a rectangle of the bitmap, clipped to it), each
// drawn as a square of `zoom` × `zoom`, for views that show a part of a
// large picture at full resolution or magnified.
QImage DrawBitmapPart(const gyrelle::Bitmap& bitmap, QRect source, int zoom);

} // namespace gyrelle::app
