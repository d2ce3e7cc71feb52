// The half conversions against Imath's (OpenEXR's own), an implementation
// written apart from this one: every half widened, and floats of every
// binade, the halfway points between halves among them, narrowed.
#include "platform/HalfFloat.h"

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace gyrelle {
namespace {

uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

float floatOf(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

TEST(HalfFloat, EveryHalfWidensAsImathWidensIt)
{
    for (uint32_t h = 0; h < 65536; h += 4) {
        alignas(16) uint32_t lanes[4];
        for (uint32_t k = 0; k < 4; ++k)
            lanes[k] = h + k;
        alignas(16) float wide[4];
        _mm_store_ps(wide, halvesToFloats(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes))));
        for (uint32_t k = 0; k < 4; ++k) {
            Imath::half reference;
            reference.setBits(uint16_t(h + k));
            const float want = float(reference);
            if (std::isnan(want)) {
                // Both NaN, the payload where a float keeps it.
                EXPECT_EQ(bitsOf(halfToFloat(uint16_t(h + k))), bitsOf(want)) << h + k;
                EXPECT_TRUE(std::isnan(wide[k])) << h + k;
                continue;
            }
            EXPECT_EQ(bitsOf(halfToFloat(uint16_t(h + k))), bitsOf(want)) << h + k;
            EXPECT_EQ(bitsOf(wide[k]), bitsOf(want)) << h + k;
        }
    }
}

TEST(HalfFloat, FloatsNarrowToTheNearestHalfTiesToEven)
{
    std::vector<float> floats = {0.0f, -0.0f, 1.0f, -1.0f, 65504.0f, 65519.996f, 65520.0f, -65520.0f, 1e9f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 5.96e-8f, 2.98e-8f, 2.9802322e-8f, 2.9802326e-8f, 6.1035156e-5f, 6.1e-5f, 1e-30f};
    // Every half, and the floats just below, at and just above each halfway
    // point between neighbouring halves.
    for (uint32_t h = 0; h < 0x7C00; ++h) {
        Imath::half a, b;
        a.setBits(uint16_t(h));
        b.setBits(uint16_t(h + 1));
        const float mid = (float(a) + float(b)) / 2; // exact: halves have 11 bits
        floats.push_back(float(a));
        for (const float f : {mid, std::nextafter(mid, 0.0f), std::nextafter(mid, 1e9f)}) {
            floats.push_back(f);
            floats.push_back(-f);
        }
    }
    // Float bit patterns across the whole range.
    for (uint64_t b = 0; b < 0x100000000ull; b += 0x10001ull)
        floats.push_back(floatOf(uint32_t(b)));
    for (const float f : floats) {
        if (std::isnan(f)) {
            const uint16_t h = floatToHalf(f);
            EXPECT_EQ(h & 0x7C00u, 0x7C00u) << bitsOf(f);
            EXPECT_NE(h & 0x3FFu, 0u) << bitsOf(f);
            EXPECT_EQ(h & 0x8000u, (bitsOf(f) >> 16) & 0x8000u) << bitsOf(f);
            continue;
        }
        EXPECT_EQ(floatToHalf(f), Imath::half(f).bits()) << f << " (bits " << bitsOf(f) << ")";
    }
}

} // namespace
} // namespace gyrelle
