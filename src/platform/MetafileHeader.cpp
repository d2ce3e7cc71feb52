#include "platform/BmpLayout.h"
#include "platform/Exceptions.h"
#include "platform/GraphicSize.h"

#include <cstdlib>

namespace gyrelle {

namespace {

constexpr int64_t kScreenDpi = 96;
constexpr int64_t kHundredthMmPerInch = 2540;

// a × b / c rounded to nearest, halves away from zero.
int64_t mulDiv(int64_t a, int64_t b, int64_t c)
{
    const int64_t n = a * b;
    const int64_t q = (std::llabs(n) * 2 + std::llabs(c)) / (std::llabs(c) * 2);
    return (n < 0) != (c < 0) ? -q : q;
}

int32_t clampSize(int64_t v)
{
    if (v < 0)
        v = -v;
    return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

} // namespace

GraphicSize readMetafileSize(const uint8_t* data, size_t size)
{
    using bmp::i32;
    using bmp::u16;
    using bmp::u32;
    const auto bad = [] { return EInvalidGraphic(messages::kBadMetafile); };

    // Enhanced metafile: the EMR_HEADER record with the " EMF" signature; the
    // frame is given in hundredths of a millimetre.
    constexpr size_t kEmfHeaderMin = 88;
    constexpr uint32_t kEmfSignature = 0x464D4520u;
    if (size >= kEmfHeaderMin && u32(data) == 1 && u32(data + 40) == kEmfSignature) {
        const uint32_t recordSize = u32(data + 4);
        if (recordSize < kEmfHeaderMin || recordSize > size || u32(data + 48) > size)
            throw bad();
        const int64_t frameW = int64_t(i32(data + 32)) - i32(data + 24);
        const int64_t frameH = int64_t(i32(data + 36)) - i32(data + 28);
        return GraphicSize{clampSize(mulDiv(frameW, kScreenDpi, kHundredthMmPerInch)),
                           clampSize(mulDiv(frameH, kScreenDpi, kHundredthMmPerInch))};
    }

    // Placeable Windows metafile: a 22-byte header with its own checksum, the
    // bounds in units of 1/inch of an inch, then the 18-byte metafile header.
    constexpr size_t kPlaceableSize = 22;
    constexpr size_t kMetaHeaderSize = 18;
    constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
    if (size < kPlaceableSize + kMetaHeaderSize || u32(data) != kPlaceableKey)
        throw bad();
    uint16_t sum = 0;
    for (size_t i = 0; i < 10; ++i)
        sum ^= u16(data + 2 * i);
    if (sum != u16(data + 20))
        throw bad();
    const int64_t inch = u16(data + 14);
    const uint8_t* meta = data + kPlaceableSize;
    if (inch == 0 || (u16(meta) != 1 && u16(meta) != 2) || u16(meta + 2) != 9)
        throw bad();
    const int64_t w = int64_t(int16_t(u16(data + 10))) - int16_t(u16(data + 6));
    const int64_t h = int64_t(int16_t(u16(data + 12))) - int16_t(u16(data + 8));
    return GraphicSize{clampSize(mulDiv(mulDiv(w, kHundredthMmPerInch, inch), kScreenDpi, kHundredthMmPerInch)),
                       clampSize(mulDiv(mulDiv(h, kHundredthMmPerInch, inch), kScreenDpi, kHundredthMmPerInch))};
}

} // namespace gyrelle
