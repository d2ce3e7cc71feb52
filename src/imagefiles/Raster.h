#pragma once
// A decoded picture at its own depth: rows of packed pixels, samples in the
// machine's byte order (16-bit and float samples as uint16_t and float), one
// byte per sample below 8 bits. Rows are contiguous, top row first.
#include "imagefiles/ImageForm.h"
#include "platform/PixelBuffer.h"

#include <cstddef>
#include <cstdint>

namespace gyrelle::imagefiles {

class Raster {
public:
    Raster() = default;

    // A raster of the given form whose pixels are left unset: only for a
    // caller that writes every row before reading it. Checks the form with
    // checkRasterFits first. std::bad_alloc becomes "Mémoire insuffisante".
    // `spareBytes` more are allocated past the last row, for a decoder that
    // wants a little more room than the pixels while it works in place.
    static Raster uninitialised(const RasterForm& form, size_t spareBytes = 0);

    const RasterForm& form() const { return form_; }
    uint32_t width() const { return form_.width; }
    uint32_t height() const { return form_.height; }
    const PixelLayout& layout() const { return form_.layout; }
    size_t stride() const { return stride_; }

    uint8_t* row(uint32_t y) { return pixels_.data() + size_t(y) * stride_; }
    const uint8_t* row(uint32_t y) const { return pixels_.data() + size_t(y) * stride_; }

private:
    RasterForm form_;
    size_t stride_ = 0;
    PixelBuffer pixels_;
};

} // namespace gyrelle::imagefiles
