/*
 * Turns rows of palette indices, narrow grey or colour-keyed samples into samples that can be
 * blended. FilterableForm alone decides the target layout, and MakeFilterableRows asks it again
 * and picks a conversion by comparing the two layouts, so the two must change together.
 * FilterableTexture converts a whole raster through the same row routine that serves a texture
 * read in parts. Palette and key are read from the source form, since the target form has dropped
 * both.
 */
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
    // The table has 256 entries whatever the palette's length, so a one-byte index cannot read
    // past it.
    for (size_t i = 0; i < samples.size() / size_t(channels); ++i) {
        uint8_t* s = samples.data() + i * size_t(channels);
        // Set before the length test below, so that entries past the palette stay opaque.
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
        // Samples pass through a local array because the rows are plain bytes, which need not be
        // aligned for Sample. Its four places hold at most three colours and the alpha.
        std::memcpy(pixel, in + size_t(x) * size_t(colours) * sizeof(Sample), size_t(colours) * sizeof(Sample));
        bool keyed = true;
        // A key with fewer values than the pixel has colours matches nothing, so an empty one
        // leaves the row opaque.
        for (int c = 0; c < colours; ++c)
            keyed = keyed && size_t(c) < key.size() && pixel[c] == key[size_t(c)];
        // Only the alpha tells a keyed pixel apart; its colour samples are written unchanged.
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
        // Returning here leaves a palette's transparency to its entries alone; a transparent
        // colour in the form adds nothing.
        l = {paletteHasAlpha(texture) ? ColourModel::Rgba : ColourModel::Rgb, 8, SampleKind::Unsigned};
        return form;
    }
    // Only the layout is widened: the key stays at the file's depth, so 2-bit grey with a key
    // becomes 8-bit grey and alpha while its key still lies in 0 … 3.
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

void MakeFilterableRows(const RasterForm& from, const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride,
                        uint32_t width, uint32_t rows)
{
    const RasterForm to = FilterableForm(from);
    const PixelLayout& l = from.layout;
    const std::vector<uint16_t> key = from.transparentColour.value_or(std::vector<uint16_t>{});
    // The order of the tests matters: a palette may also have fewer than 8 bits a sample, and must
    // be looked up before the narrow grey branch could scale its indices as levels.
    if (to.layout == l) {
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(out + size_t(y) * outStride, in + size_t(y) * inStride, size_t(width) * size_t(l.bytesPerPixel()));
    } else if (l.model == ColourModel::Palette) {
        const int channels = to.layout.channels();
        const std::vector<uint8_t> samples = paletteSamples(from, channels);
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* src = in + size_t(y) * inStride;
            uint8_t* row = out + size_t(y) * outStride;
            for (uint32_t x = 0; x < width; ++x)
                std::memcpy(row + size_t(x) * size_t(channels), &samples[size_t(src[x]) * size_t(channels)],
                            size_t(channels));
        }
    } else if (l.bitsPerSample < 8) {
        // Narrow grey, one sample a byte: scaled to 0 … 255, the key compared
        // at the file's own depth.
        const unsigned top = (1u << l.bitsPerSample) - 1;
        const bool keyed = to.layout.model == ColourModel::GreyAlpha;
        const int bits = l.bitsPerSample;
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* src = in + size_t(y) * inStride;
            uint8_t* row = out + size_t(y) * outStride;
            for (uint32_t x = 0; x < width; ++x) {
                // Bits above the sample's depth are dropped before scaling and comparing: at 2
                // bits the mask is 3, so a byte of 6 counts as 2.
                const unsigned v = src[x] & top;
                if (keyed) {
                    row[2 * x] = eightBitLevelOfNarrow(v, bits);
                    // Compared before scaling, since the key is not an 8-bit level: at 2 bits with
                    // key 2, a sample of 2 gets alpha 0 and a sample of 3 gets 255.
                    row[2 * x + 1] = !key.empty() && v == key[0] ? 0 : 255;
                } else {
                    row[x] = eightBitLevelOfNarrow(v, bits);
                }
            }
        }
    } else {
        // 8 or 16-bit grey or RGB with a transparent colour.
        const int colours = l.channels();
        for (uint32_t y = 0; y < rows; ++y) {
            if (l.bitsPerSample == 16)
                keyToAlpha<uint16_t>(in + size_t(y) * inStride, out + size_t(y) * outStride, width, colours, key, 0xFFFF);
            else
                keyToAlpha<uint8_t>(in + size_t(y) * inStride, out + size_t(y) * outStride, width, colours, key, 0xFF);
        }
    }
}

Raster FilterableTexture(Raster texture)
{
    const RasterForm& from = texture.form();
    const RasterForm to = FilterableForm(from);
    if (to.layout == from.layout)
        return texture;
    // Left unset because the conversion writes every pixel.
    Raster out = Raster::uninitialised(to);
    // An empty raster has no first row to point at.
    if (from.width > 0 && from.height > 0)
        MakeFilterableRows(from, texture.row(0), texture.stride(), out.row(0), out.stride(), from.width, from.height);
    return out;
}

} // namespace gyrelle::render
