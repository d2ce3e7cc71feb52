/*
 * Converts rows one at a time from one raster form to another, with the choices that hold for the
 * whole picture made once in the constructor. The palette is expanded there into two tables, 8-bit
 * RGB and float RGBA, so a row needs only lookups. convert then takes the first path that applies:
 * a plain copy when the layouts match, convertToFloats for half or float targets, or the 8-bit
 * loop. Converting changes no member, and the caller supplies both row buffers.
 */
#include "imagefiles/RowConversion.h"

#include "platform/HalfFloat.h"

#include <cstring>

namespace gyrelle::imagefiles {

RowConversion::RowConversion(const RasterForm& from, const RasterForm& to) : from_(from), to_(to)
{
    toRgb_ = to.layout.model == ColourModel::Rgb;
    toFloats_ = to.layout.kind != SampleKind::Unsigned;
    // Compares the layouts alone: the width and the palette play no part.
    identity_ = from.layout == to.layout;
    for (const PaletteEntry& e : from.palette) {
        paletteRgb_.push_back(eightBitLevel(e.red));
        paletteRgb_.push_back(eightBitLevel(e.green));
        paletteRgb_.push_back(eightBitLevel(e.blue));
        for (const uint16_t v : {e.red, e.green, e.blue, e.alpha})
            paletteFloats_.push_back(float(v) / 65535.0f);
    }
}

void RowConversion::convertToFloats(const uint8_t* in, uint8_t* out) const
{
    const PixelLayout& l = from_.layout;
    const bool half = to_.layout.kind == SampleKind::Half;
    const int outChannels = to_.layout.channels();
    auto put = [&](size_t i, float v) {
        // Samples go through memcpy because the rows are byte pointers, with no promise of
        // alignment for wider types.
        if (half) {
            const uint16_t h = floatToHalf(v);
            std::memcpy(out + 2 * i, &h, 2);
        } else {
            std::memcpy(out + 4 * i, &v, 4);
        }
    };
    const uint32_t width = from_.width;
    if (l.model == ColourModel::Palette) {
        // An index past the table reads as opaque black.
        static constexpr float kBlack[4] = {0, 0, 0, 1};
        for (uint32_t x = 0; x < width; ++x) {
            const size_t index = in[x];
            // Tests the entry's last float, so a partial entry is never read. With 16 entries
            // there are 64 floats: index 15 ends at 63 and passes, index 16 would end at 67 and
            // gets black.
            const float* entry = index * 4 + 3 < paletteFloats_.size() ? &paletteFloats_[index * 4] : kBlack;
            for (int c = 0; c < outChannels; ++c)
                put(size_t(x) * size_t(outChannels) + size_t(c), entry[c]);
        }
        return;
    }
    // From here one index serves both rows, so source and target must have the same channel count.
    const size_t samples = size_t(width) * size_t(l.channels());
    if (l.kind == SampleKind::Half) {
        for (size_t i = 0; i < samples; ++i) {
            uint16_t h;
            std::memcpy(&h, in + 2 * i, 2);
            put(i, halfToFloat(h));
        }
    } else if (l.bitsPerSample == 16) {
        for (size_t i = 0; i < samples; ++i) {
            uint16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            put(i, float(v) / 65535.0f);
        }
    } else {
        // Narrow samples are divided by their own top level: at 4 bits that is 15, so a sample of
        // 5 becomes 0.333 and 15 becomes 1.
        const float top = float((1u << l.bitsPerSample) - 1);
        for (size_t i = 0; i < samples; ++i)
            put(i, float(in[i]) / top);
    }
}

void RowConversion::convert(const uint8_t* in, uint8_t* out) const
{
    const PixelLayout& l = from_.layout;
    const uint32_t width = from_.width;
    if (identity_) {
        std::memcpy(out, in, from_.rowBytes());
        return;
    }
    if (toFloats_)
        return convertToFloats(in, out);
    const int channels = l.channels();
    const int outChannels = toRgb_ ? 3 : 1;
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t rgb[3];
        if (l.model == ColourModel::Palette) {
            const size_t index = in[x];
            if (index * 3 + 2 < paletteRgb_.size())
                std::memcpy(rgb, &paletteRgb_[index * 3], 3);
            else
                rgb[0] = rgb[1] = rgb[2] = 0; // an index past the table reads as black
        } else {
            // Alpha is skipped by reading three colours while stepping by the full channel count:
            // RGBA pixel 2 reads samples 8, 9 and 10 and leaves 11.
            const int colours = (l.model == ColourModel::Rgb || l.model == ColourModel::Rgba) ? 3 : 1;
            for (int c = 0; c < colours; ++c) {
                const size_t i = size_t(x) * size_t(channels) + size_t(c);
                if (l.bitsPerSample == 16) {
                    uint16_t v;
                    std::memcpy(&v, in + 2 * i, 2);
                    rgb[c] = eightBitLevel(v);
                } else if (l.bitsPerSample == 8) {
                    rgb[c] = in[i];
                } else {
                    rgb[c] = eightBitLevelOfNarrow(in[i], l.bitsPerSample);
                }
            }
            if (colours == 1)
                rgb[1] = rgb[2] = rgb[0];
        }
        if (outChannels == 3)
            std::memcpy(out + 3 * size_t(x), rgb, 3);
        else
            out[x] = rgb[0];
    }
}

} // namespace gyrelle::imagefiles
