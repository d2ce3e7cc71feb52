#pragma once
// Rows of one form brought to 8-bit grey or RGB, for files that hold nothing
// deeper (JPEG, and BMP's 24-bit form): narrow grey scaled to 0 … 255, 16-bit
// samples rounded to the nearest 8-bit level, palette indices looked up,
// alpha dropped, grey repeated into red, green and blue.
#include "imagefiles/ImageForm.h"

#include <cstdint>
#include <vector>

namespace gyrelle::imagefiles {

class RowConversion {
public:
    // `to` must be 8-bit grey or 8-bit RGB; `from` any unsigned form.
    RowConversion(const RasterForm& from, const RasterForm& to);
    // One row of from.width pixels.
    void convert(const uint8_t* in, uint8_t* out) const;
    // True when the rows need no change at all.
    bool identity() const { return identity_; }

private:
    RasterForm from_;
    bool toRgb_ = true;
    bool identity_ = false;
    std::vector<uint8_t> paletteRgb_; // 3 bytes per entry
};

} // namespace gyrelle::imagefiles
