#pragma once
// A bitmap's stored pixel values and RGB colours, both ways. Bitmap's
// per-pixel access and the bulk copier both go through these, so they agree
// to the bit.
#include "platform/Bitmap.h"
#include "platform/PixelFormat.h"

namespace gyrelle::pixfmt {

inline bool hasDefaultWideMasks(const Bitmap& b)
{
    return b.redMask() == 0xFF0000u && b.greenMask() == 0x00FF00u && b.blueMask() == 0x0000FFu;
}

// The colour of a stored value. An index beyond the colour table reads as black.
inline Color decodePixel(const Bitmap& b, uint32_t raw)
{
    switch (b.bitCount()) {
    case 1:
    case 4:
    case 8:
        return raw < b.colorTable().size() ? b.colorTable()[raw] : kBlack;
    case 24:
        return raw;
    default:
        return FieldFormat(b.redMask(), b.greenMask(), b.blueMask()).decode(raw);
    }
}

// The stored value nearest to a colour; the invalid colour stores black.
inline uint32_t encodePixel(const Bitmap& b, Color c)
{
    c = c == kInvalidColor ? kBlack : (c & 0xFFFFFFu);
    switch (b.bitCount()) {
    case 1:
    case 4:
    case 8:
        return nearestIndex(b.colorTable(), c);
    case 24:
        return c;
    default:
        return FieldFormat(b.redMask(), b.greenMask(), b.blueMask()).encode(c);
    }
}

} // namespace gyrelle::pixfmt
