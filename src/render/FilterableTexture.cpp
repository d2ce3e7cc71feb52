#include "render/FilterableTexture.h"

#include <cstring>

namespace gyrelle::render {

using namespace imagefiles;

namespace {

bool paletteHasAlpha(const RasterForm& form)
{
    for (const PaletteEntry& e : form.palette)
        if (e.alpha != 0xFFFF)
            return true;
    return false;
}

// A palette's entries as 8-bit samples of the filterable form, 3 or 4 a pixel.
std::vector<uint8_t> paletteSamples(const RasterForm& form, int channels)
{
    // Indices past the table (a file may hold them) read as opaque black.
    std::vector<uint8_t> samples(size_t(256) * size_t(channels), 0);
    for (size_t i = 0; i < samples.size() / size_t(channels); ++i) {
        uint8_t* s = samples.data() + i * size_t(channels);
        if (channels == 4) s[3] = 255;
        if (i >= form.palette.size()) continue;
        const PaletteEntry& e = form.palette[i];
        s[0] = eightBitLevel(e.red);
        s[1] = eightBitLevel(e.green);
        s[2] = eightBitLevel(e.blue);
        if (channels == 4) s[3] = eightBitLevel(e.alpha);
    }
    return samples;
}

// One row of samples of `Sample`, `colours` a pixel, with an alpha added:
// none where every colour sample equals the key, full elsewhere.
template <typename Sample>
void keyToAlpha(const uint8_t* in, uint8_t* out, uint32_t width, int colours, const std::vector<uint16_t>& key,
                Sample opaque)
{
    for (uint32_t x = 0; x < width; ++x) {
        Sample pixel[4];
        std::memcpy(pixel, in + size_t(x) * size_t(colours) * sizeof(Sample), size_t(colours) * sizeof(Sample));
        bool keyed = true;
        for (int c = 0; c < colours; ++c)
            keyed = keyed && size_t(c) < key.size() && pixel[c] == key[size_t(c)];
        pixel[colours] = keyed ? Sample(0) : opaque;
        std::memcpy(out + size_t(x) * size_t(colours + 1) * sizeof(Sample), pixel,
                    size_t(colours + 1) * sizeof(Sample));
    }
}

} // namespace

RasterForm FilterableForm(const RasterForm& texture)
{
    RasterForm form = texture;
    PixelLayout& l = form.layout;
    form.palette.clear();
    form.transparentColour.reset();
    if (texture.layout.model == ColourModel::Palette) {
        l = {paletteHasAlpha(texture) ? ColourModel::Rgba : ColourModel::Rgb, 8, SampleKind::Unsigned};
        return form;
    }
    if (l.bitsPerSample < 8)
        l.bitsPerSample = 8; // grey: the only model stored below a byte but palette
    if (texture.transparentColour) {
        if (l.model == ColourModel::Grey)
            l.model = ColourModel::GreyAlpha;
        else if (l.model == ColourModel::Rgb)
            l.model = ColourModel::Rgba;
    }
    return form;
}

Raster FilterableTexture(Raster texture)
{
    const RasterForm& from = texture.form();
    const RasterForm to = FilterableForm(from);
    if (to.layout == from.layout)
        return texture;
    Raster out = Raster::uninitialised(to);
    const uint32_t width = from.width;
    const PixelLayout& l = from.layout;
    const std::vector<uint16_t> key = from.transparentColour.value_or(std::vector<uint16_t>{});
    if (l.model == ColourModel::Palette) {
        const int channels = to.layout.channels();
        const std::vector<uint8_t> samples = paletteSamples(from, channels);
        for (uint32_t y = 0; y < from.height; ++y) {
            const uint8_t* in = texture.row(y);
            uint8_t* row = out.row(y);
            for (uint32_t x = 0; x < width; ++x)
                std::memcpy(row + size_t(x) * size_t(channels), &samples[size_t(in[x]) * size_t(channels)],
                            size_t(channels));
        }
    } else if (l.bitsPerSample < 8) {
        // Narrow grey, one sample a byte: scaled to 0 … 255, the key compared
        // at the file's own depth.
        const unsigned top = (1u << l.bitsPerSample) - 1;
        const bool keyed = to.layout.model == ColourModel::GreyAlpha;
        const int bits = l.bitsPerSample;
        for (uint32_t y = 0; y < from.height; ++y) {
            const uint8_t* in = texture.row(y);
            uint8_t* row = out.row(y);
            for (uint32_t x = 0; x < width; ++x) {
                const unsigned v = in[x] & top;
                if (keyed) {
                    row[2 * x] = eightBitLevelOfNarrow(v, bits);
                    row[2 * x + 1] = !key.empty() && v == key[0] ? 0 : 255;
                } else {
                    row[x] = eightBitLevelOfNarrow(v, bits);
                }
            }
        }
    } else {
        // 8 or 16-bit grey or RGB with a transparent colour.
        const int colours = l.channels();
        for (uint32_t y = 0; y < from.height; ++y) {
            if (l.bitsPerSample == 16)
                keyToAlpha<uint16_t>(texture.row(y), out.row(y), width, colours, key, 0xFFFF);
            else
                keyToAlpha<uint8_t>(texture.row(y), out.row(y), width, colours, key, 0xFF);
        }
    }
    return out;
}

} // namespace gyrelle::render
