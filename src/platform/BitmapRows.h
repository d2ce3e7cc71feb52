#pragma once
// A bitmap's rows wherever they lie: the form (depth, size, masks, colour
// table) is a Bitmap's, the pixels may be elsewhere, in either row order, as
// they are in a BMP file's pages (bottom-up files store their top row last).
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>

namespace gyrelle {

struct BitmapRows {
    const Bitmap* form = nullptr; // its pixels, if any, are not read through this
    const uint8_t* top = nullptr; // row 0, the top row
    ptrdiff_t step = 0;           // from a row to the one below it; negative when stored bottom-up

    const uint8_t* row(int32_t y) const { return top + ptrdiff_t(y) * step; }

    // A bitmap's own rows.
    static BitmapRows of(const Bitmap& b) { return {&b, b.row(0), ptrdiff_t(b.stride())}; }
};

} // namespace gyrelle
