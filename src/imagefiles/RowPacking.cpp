/*
 * Turns a raster row into the byte layout a file stores: narrow samples are packed together,
 * 16-bit ones are put high byte first on request, and everything else is copied unchanged.
 */
#include "imagefiles/RowPacking.h"

#include <cstring>

namespace gyrelle::imagefiles {

size_t packedRowBytes(const RasterForm& form)
{
    const PixelLayout& l = form.layout;
    // Rounds up to whole bytes: 10 one-bit samples take (10 + 7) / 8 = 2.
    return (size_t(form.width) * size_t(l.channels()) * size_t(l.bitsPerSample) + 7) / 8;
}

void packRow(const RasterForm& form, const uint8_t* row, uint8_t* out, bool bigEndian)
{
    const PixelLayout& l = form.layout;
    const size_t samples = size_t(form.width) * size_t(l.channels());
    if (l.bitsPerSample < 8) {
        const int bits = l.bitsPerSample;
        const int perByte = 8 / bits;
        // Samples are ORed in below, so the bytes must start at zero; unused bits at the row's end
        // stay zero.
        std::memset(out, 0, packedRowBytes(form));
        const unsigned mask = (1u << bits) - 1;
        for (size_t i = 0; i < samples; ++i) {
            // At 2 bits the shifts run 6, 4, 2, 0, so samples 1, 2, 3, 0 pack into 0x6C.
            const unsigned shift = unsigned(8 - bits * (int(i % size_t(perByte)) + 1));
            out[i / size_t(perByte)] = uint8_t(out[i / size_t(perByte)] | ((row[i] & mask) << shift));
        }
        return;
    }
    if (l.bitsPerSample == 16 && bigEndian) {
        for (size_t i = 0; i < samples; ++i) {
            uint16_t v;
            std::memcpy(&v, row + 2 * i, 2);
            out[2 * i] = uint8_t(v >> 8);
            out[2 * i + 1] = uint8_t(v);
        }
        return;
    }
    std::memcpy(out, row, samples * size_t(l.bytesPerSample()));
}

} // namespace gyrelle::imagefiles
