#pragma once
// How one stored pixel value turns into an RGB colour and back. Shared by the
// per-pixel access of Bitmap and by the bulk copier, so that both give exactly
// the same colours.
#include "platform/Color.h"

#include <cstdint>
#include <vector>

namespace gyrelle::pixfmt {

// A colour sub-field of a 16- or 32-bit pixel: where it sits and how wide it is.
struct Channel {
    int shift = 0;
    int bits = 0; // 0: the field is absent and reads as 0
};

inline Channel channelOf(uint32_t mask)
{
    Channel c;
    if (mask == 0)
        return c;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

// A mask is usable when its bits form one run inside the pixel.
inline bool validMask(uint32_t mask, int bitCount)
{
    if (mask == 0)
        return true;
    if (bitCount < 32 && (mask >> bitCount) != 0)
        return false;
    const Channel c = channelOf(mask);
    return (uint64_t(mask) >> c.shift) >> c.bits == 0; // a full 32-bit mask has 32 bits
}

// A field value as an 8-bit channel: its bits become the top bits of the
// channel (a 5-bit 31 reads 248), as the Windows display calls and Qt's
// reader both read them; wider fields keep their top 8 bits.
inline uint8_t expandLevel(uint32_t level, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return uint8_t(level >> (bits - 8));
    return uint8_t(level << (8 - bits));
}

// The field value whose widened form lies nearest to the 8-bit value v, the
// smaller one on a tie.
inline uint32_t nearestLevel(uint8_t v, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return uint32_t(v) << (bits - 8);
    const uint32_t maxLevel = (1u << bits) - 1;
    const uint32_t guess = uint32_t(v) >> (8 - bits);
    uint32_t best = guess;
    int bestDist = 1 << 30;
    for (uint32_t l = guess == 0 ? 0 : guess - 1; l <= guess + 1 && l <= maxLevel; ++l) {
        const int d = int(expandLevel(l, bits)) - int(v);
        const int dist = d < 0 ? -d : d;
        if (dist < bestDist) {
            bestDist = dist;
            best = l;
        }
    }
    return best;
}

inline int squaredDistance(Color a, Color b)
{
    const int dr = int(red(a)) - int(red(b));
    const int dg = int(green(a)) - int(green(b));
    const int db = int(blue(a)) - int(blue(b));
    return dr * dr + dg * dg + db * db;
}

// The colour-table entry nearest to c by squared RGB distance, the first on a
// tie; 0 for an empty table.
inline uint32_t nearestIndex(const std::vector<Color>& table, Color c)
{
    uint32_t best = 0;
    int bestDist = 1 << 30;
    for (size_t i = 0; i < table.size(); ++i) {
        const int d = squaredDistance(table[i], c);
        if (d < bestDist) {
            bestDist = d;
            best = uint32_t(i);
            if (d == 0)
                break;
        }
    }
    return best;
}

// A bit-field pixel format: three channels, each with its widening and its
// nearest-level table.
struct FieldFormat {
    Channel r, g, b;

    FieldFormat() = default;
    FieldFormat(uint32_t redMask, uint32_t greenMask, uint32_t blueMask)
        : r(channelOf(redMask)), g(channelOf(greenMask)), b(channelOf(blueMask))
    {
    }

    static uint32_t field(uint32_t raw, Channel c)
    {
        return c.bits == 0 ? 0 : (raw >> c.shift) & (c.bits >= 32 ? 0xFFFFFFFFu : (1u << c.bits) - 1);
    }
    Color decode(uint32_t raw) const
    {
        return rgb(expandLevel(field(raw, r), r.bits), expandLevel(field(raw, g), g.bits),
                   expandLevel(field(raw, b), b.bits));
    }
    uint32_t encode(Color c) const
    {
        return (nearestLevel(red(c), r.bits) << r.shift) | (nearestLevel(green(c), g.bits) << g.shift) |
               (nearestLevel(blue(c), b.bits) << b.shift);
    }
};

// Raw pixel values in a row: palette index, 16-bit word, 24-bit BGR, 32-bit word.
inline uint32_t readRaw(const uint8_t* row, int32_t x, int bitCount)
{
    switch (bitCount) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    case 8:
        return row[x];
    case 16: {
        const uint8_t* p = row + size_t(x) * 2;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    }
    case 24: {
        const uint8_t* p = row + size_t(x) * 3;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    default: {
        const uint8_t* p = row + size_t(x) * 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    }
}

inline void writeRaw(uint8_t* row, int32_t x, int bitCount, uint32_t v)
{
    switch (bitCount) {
    case 1: {
        uint8_t& b = row[x >> 3];
        const int s = 7 - (x & 7);
        b = uint8_t((b & ~(1u << s)) | ((v & 1u) << s));
        break;
    }
    case 4: {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? uint8_t((b & 0xF0u) | (v & 0xFu)) : uint8_t((b & 0x0Fu) | ((v & 0xFu) << 4));
        break;
    }
    case 8:
        row[x] = uint8_t(v);
        break;
    case 16: {
        uint8_t* p = row + size_t(x) * 2;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        break;
    }
    case 24: {
        uint8_t* p = row + size_t(x) * 3;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        break;
    }
    default: {
        uint8_t* p = row + size_t(x) * 4;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
        break;
    }
    }
}

} // namespace gyrelle::pixfmt
