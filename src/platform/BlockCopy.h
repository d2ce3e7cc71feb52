#pragma once
// A block copy between two bitmaps, as a blit does it: the whole of dst is
// overwritten with the block of src whose top-left corner is (column, row),
// each pixel converted to dst's format. Where the block reaches outside src
// (negative corners, narrow or short pictures), dst gets black. Works on the
// raw rows; no per-pixel calls of the bitmap's own.
#include "platform/Bitmap.h"

#include <cstdint>

namespace gyrelle {

void CopyBlock(const Bitmap& src, int32_t column, int32_t row, Bitmap& dst);

} // namespace gyrelle
