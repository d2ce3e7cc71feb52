#pragma once
// Rows of one form brought to 8-bit grey or RGB, for files that hold nothing
// deeper (JPEG, and BMP's 24-bit form): narrow grey scaled to 0 … 255, 16-bit
// samples rounded to the nearest 8-bit level, palette indices looked up,
// alpha dropped, grey repeated into red, green and blue.
// Or brought to half or float samples, for files that hold only those
// (OpenEXR) or hold no half (TIFF): unsigned levels scaled to 0 … 1 (the
// top level 1), palette entries looked up (with their alpha when the target
// has alpha), the channels otherwise as they are; half samples widened to
// float exactly.
#include "imagefiles/ImageForm.h"

#include <cstdint>
#include <vector>

namespace gyrelle::imagefiles {

class RowConversion {
public:
    // `to` must be 8-bit grey or 8-bit RGB and `from` any unsigned form; or
    // `to` half or float samples of the same model as `from` (RGB or RGBA
    // for a palette) and `from` unsigned, or half to float.
    RowConversion(const RasterForm& from, const RasterForm& to);
    // One row of from.width pixels.
    void convert(const uint8_t* in, uint8_t* out) const;
    // True when the rows need no change at all.
    bool identity() const { return identity_; }

private:
    void convertToFloats(const uint8_t* in, uint8_t* out) const;

    RasterForm from_;
    RasterForm to_;
    bool toFloats_ = false; // to half or float samples
    bool toRgb_ = true;
    bool identity_ = false;
    std::vector<uint8_t> paletteRgb_; // 3 bytes per entry
    std::vector<float> paletteFloats_; // 4 per entry: red, green, blue, alpha in 0 … 1
};

} // namespace gyrelle::imagefiles
