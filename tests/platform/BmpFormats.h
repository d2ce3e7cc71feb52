#pragma once
// One small bitmap of every pixel format the reader knows, with random
// pixels, for tests that must hold in every format.
#include "platform/Bitmap.h"
#include "platform/BmpFixture.h"

#include <random>
#include <string>
#include <vector>

namespace gyrelle::test {

struct FormatCase {
    std::string name;
    BmpRecipe recipe; // pixels left empty: filled at random
};

inline std::vector<FormatCase> everyFormat()
{
    std::vector<FormatCase> out;
    auto add = [&](std::string name, uint16_t bits, std::vector<uint32_t> palette, uint32_t compression = 0,
                   std::vector<uint32_t> masks = {}) {
        BmpRecipe s;
        s.bitCount = bits;
        s.palette = std::move(palette);
        if (bits <= 8 && s.palette.size() != (size_t(1) << bits))
            s.colorsUsed = uint32_t(s.palette.size());
        s.compression = compression;
        s.masks = std::move(masks);
        out.push_back({std::move(name), s});
    };
    add("1 bit", 1, {0x000000, 0xFFFFFF});
    add("1 bit, one colour twice", 1, {0x336699, 0x336699});
    // Duplicates and a table shorter than the depth allows (indices beyond read black).
    add("4 bits, 10 colours", 4,
        {0x000000, 0xFF0000, 0x00FF00, 0xFF0000, 0x0000FF, 0x808080, 0x000000, 0xFFFFFF, 0x7F7F7F, 0x818181});
    std::vector<uint32_t> full;
    std::mt19937 r(7);
    for (int i = 0; i < 256; ++i)
        full.push_back(i % 17 == 3 ? full[size_t(i / 2)] : (r() & 0xFFFFFF));
    add("8 bits, 256 colours", 8, full);
    add("8 bits, 20 colours", 8, std::vector<uint32_t>(full.begin(), full.begin() + 20));
    add("16 bits 5-5-5", 16, {});
    add("16 bits 5-6-5", 16, {}, 3, {0xF800, 0x07E0, 0x001F});
    add("16 bits 4-4-4", 16, {}, 3, {0x0F00, 0x00F0, 0x000F});
    add("24 bits", 24, {});
    add("32 bits", 32, {});
    add("32 bits, 10-10-10 fields", 32, {}, 3, {0x3FF00000, 0x000FFC00, 0x000003FF});
    add("32 bits, swapped fields", 32, {}, 3, {0x000000FF, 0x0000FF00, 0x00FF0000});
    add("32 bits, no green", 32, {}, 3, {0x00FF0000, 0, 0x000000FF});
    return out;
}

// The format's bitmap of the given size with random stored pixels.
inline Bitmap randomBitmap(const BmpRecipe& format, int32_t width, int32_t height, uint32_t seed)
{
    BmpRecipe s = format;
    s.width = width;
    s.height = height;
    const size_t stride = (size_t(width) * s.bitCount + 31) / 32 * 4;
    std::mt19937 r(seed);
    s.pixels.resize(stride * size_t(height < 0 ? -height : height));
    for (uint8_t& b : s.pixels)
        b = uint8_t(r());
    const std::vector<uint8_t> bytes = buildBmp(s);
    return Bitmap::fromBytes(bytes.data(), bytes.size());
}

inline std::vector<uint8_t> rawRows(const Bitmap& b)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < b.height(); ++y)
        out.insert(out.end(), b.row(y), b.row(y) + b.stride());
    return out;
}

} // namespace gyrelle::test
