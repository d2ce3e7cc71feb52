#include "imagefiles/RowConversion.h"

#include <cstring>

namespace gyrelle::imagefiles {

RowConversion::RowConversion(const RasterForm& from, const RasterForm& to) : from_(from)
{
    toRgb_ = to.layout.model == ColourModel::Rgb;
    identity_ = from.layout == to.layout;
    for (const PaletteEntry& e : from.palette) {
        paletteRgb_.push_back(eightBitLevel(e.red));
        paletteRgb_.push_back(eightBitLevel(e.green));
        paletteRgb_.push_back(eightBitLevel(e.blue));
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
