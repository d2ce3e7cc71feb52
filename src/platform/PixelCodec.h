#pragma once
// A bitmap's stored pixel values and RGB colours, both ways. Bitmap's
// per-pixel access and the bulk copier both go through this, so they agree
// to the bit.
#include "platform/Bitmap.h"
#include "platform/PixelFormat.h"

namespace gyrelle::pixfmt {

inline bool hasDefaultWideMasks(const Bitmap& b)
{
    return b.redMask() == 0xFF0000u && b.greenMask() == 0x00FF00u && b.blueMask() == 0x0000FFu;
}

class PixelCodec {
public:
    explicit PixelCodec(const Bitmap& b) : bitCount_(b.bitCount()), table_(&b.colorTable())
    {
        if (bitCount_ == 16 || bitCount_ == 32)
            fields_ = FieldFormat(b.redMask(), b.greenMask(), b.blueMask());
    }

    // The colour of a stored value. An index beyond the colour table reads as black.
    Color decode(uint32_t raw) const
    {
        switch (bitCount_) {
        case 1:
        case 4:
        case 8:
            return raw < table_->size() ? (*table_)[raw] : kBlack;
        case 24:
            return raw;
        default:
            return fields_.decode(raw);
        }
    }

    // The stored value nearest to a colour; the invalid colour stores black.
    uint32_t encode(Color c) const
    {
        c = c == kInvalidColor ? kBlack : (c & 0xFFFFFFu);
        switch (bitCount_) {
        case 1:
        case 4:
        case 8:
            return nearestIndex(*table_, c);
        case 24:
            return c;
        default:
            return fields_.encode(c);
        }
    }

private:
    int bitCount_;
    const std::vector<Color>* table_;
    FieldFormat fields_;
};

} // namespace gyrelle::pixfmt
