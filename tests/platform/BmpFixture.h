#pragma once
// Builds BMP files byte by byte, in any header form, for the reader tests.
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gyrelle::test {

struct BmpRecipe {
    uint32_t headerSize = 40; // 12, 40, 52, 56, 64, 108, 124
    int32_t width = 1;
    int32_t height = 1; // negative: top-down
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> palette; // 0x00RRGGBB, written as the form wants
    std::vector<uint32_t> masks;   // after the 40-byte header, or inside the longer ones
    std::vector<uint8_t> pixels;   // the pixel data exactly as stored
    int64_t offBits = -1;          // -1: right after the table
};

inline void put16(std::vector<uint8_t>& o, uint32_t v)
{
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& o, uint32_t v)
{
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

inline std::vector<uint8_t> buildBmp(const BmpRecipe& s)
{
    std::vector<uint8_t> h;
    put32(h, s.headerSize);
    if (s.headerSize == 12) {
        put16(h, uint32_t(s.width));
        put16(h, uint32_t(s.height));
        put16(h, s.planes);
        put16(h, s.bitCount);
    } else {
        put32(h, uint32_t(s.width));
        put32(h, uint32_t(s.height));
        put16(h, s.planes);
        put16(h, s.bitCount);
        put32(h, s.compression);
        put32(h, uint32_t(s.pixels.size()));
        put32(h, 2835);
        put32(h, 2835);
        put32(h, s.colorsUsed);
        put32(h, 0);
        if (s.headerSize >= 52)
            for (size_t i = 0; i < 4; ++i)
                if (h.size() < s.headerSize)
                    put32(h, i < s.masks.size() ? s.masks[i] : 0);
        while (h.size() < s.headerSize)
            h.push_back(0);
    }
    std::vector<uint8_t> rest;
    if (s.headerSize == 40)
        for (uint32_t m : s.masks)
            put32(rest, m);
    for (uint32_t c : s.palette) {
        rest.push_back(uint8_t(c));
        rest.push_back(uint8_t(c >> 8));
        rest.push_back(uint8_t(c >> 16));
        if (s.headerSize != 12)
            rest.push_back(0);
    }
    const uint32_t off = s.offBits >= 0 ? uint32_t(s.offBits) : uint32_t(14 + h.size() + rest.size());
    std::vector<uint8_t> f{'B', 'M'};
    put32(f, uint32_t(14 + h.size() + rest.size() + s.pixels.size()));
    put32(f, 0);
    put32(f, off);
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), rest.begin(), rest.end());
    f.insert(f.end(), s.pixels.begin(), s.pixels.end());
    return f;
}

// An 8-bit run-length file of a few dozen bytes that declares the given size
// and ends at once (end of bitmap): a picture's size that its file does not bound.
inline std::vector<uint8_t> runLengthBomb(int32_t width, int32_t height)
{
    BmpRecipe r;
    r.width = width;
    r.height = height;
    r.bitCount = 8;
    r.compression = 1;
    r.colorsUsed = 2;
    r.palette = {0x000000, 0xFFFFFF};
    r.pixels = {0, 1};
    return buildBmp(r);
}

// The message Bitmap::load fails with, or "(no error)".
inline std::string loadMessage(const std::string& name)
{
    try {
        Bitmap::load(name);
    } catch (const Exception& e) {
        return e.message();
    }
    return "(no error)";
}

} // namespace gyrelle::test
