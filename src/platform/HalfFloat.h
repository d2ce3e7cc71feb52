#pragma once
// IEEE 754 binary16 ("half") samples, as OpenEXR stores most skies: 1 sign
// bit, 5 exponent bits, 10 fraction bits. A half sample is held as its bits
// in a uint16_t, in the machine's order; these conversions are the only
// places that read them as numbers.
//
// Every half is exactly a float, so widening loses nothing. Narrowing rounds
// to the nearest half, ties to even (whatever the rounding mode: it is done on
// the bits), floats past 65504 (the largest half) round to infinity as IEEE
// narrowing does, the smallest ones to subnormal halves or to zero keeping
// their sign, and a NaN stays a NaN (quiet, its sign and top fraction bits
// kept). Nothing is clamped to 0 … 1: a sky's highlights above 1 and its
// negative values go through.
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace gyrelle {

// A half sample's bits, for templates that pick a path by sample type.
struct Half {
    uint16_t bits;
};
static_assert(sizeof(Half) == 2);

inline float halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    uint32_t fraction = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (fraction << 13); // infinity or NaN, payload kept
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (fraction << 13);
    } else if (fraction == 0) {
        bits = sign; // ±0
    } else {
        // Subnormal: fraction × 2^-24, normal as a float.
        int shift = 0;
        while (!(fraction & 0x400u)) {
            fraction <<= 1;
            ++shift;
        }
        bits = sign | (uint32_t(113 - shift) << 23) | ((fraction & 0x3FFu) << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline uint16_t floatToHalf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude >= 0x7F800000u) {
        if (magnitude == 0x7F800000u)
            return uint16_t(sign | 0x7C00u);
        // NaN: quiet, with the fraction's top bits.
        return uint16_t(sign | 0x7E00u | ((magnitude >> 13) & 0x3FFu));
    }
    // 65520 and above round to infinity (65504 is the largest half; halfway
    // to the next binade rounds to even, which is up).
    if (magnitude >= 0x477FF000u)
        return uint16_t(sign | 0x7C00u);
    if (magnitude >= 0x38800000u) {
        // Normal half: rebias, then round the 13 dropped bits to nearest even.
        const uint32_t rebiased = magnitude - (uint32_t(112) << 23);
        const uint32_t kept = rebiased >> 13;
        const uint32_t dropped = rebiased & 0x1FFFu;
        const uint32_t roundUp = dropped > 0x1000u || (dropped == 0x1000u && (kept & 1u));
        return uint16_t(sign | (kept + roundUp)); // a carry moves into the exponent, rightly
    }
    if (magnitude < 0x33000000u)
        return sign; // below half the smallest subnormal (2^-25): zero
    // Subnormal half: the significand with its hidden bit, shifted down.
    const uint32_t exponent = magnitude >> 23;
    const uint32_t significand = (magnitude & 0x7FFFFFu) | 0x800000u;
    const uint32_t shift = 126 - exponent; // 14 … 24 bits dropped
    const uint32_t kept = significand >> shift;
    const uint32_t dropped = significand & ((1u << shift) - 1);
    const uint32_t half = 1u << (shift - 1);
    const uint32_t roundUp = dropped > half || (dropped == half && (kept & 1u));
    return uint16_t(sign | (kept + roundUp));
}

// Four halves, the low 16 bits of each 32-bit lane, as four floats: the
// exponent rebiased by a multiplication that is exact for every half
// (subnormal ones included), infinities and NaN given the float's all-ones
// exponent. SSE2 only.
inline __m128 halvesToFloats(__m128i halves)
{
    const __m128i magnitude = _mm_and_si128(halves, _mm_set1_epi32(0x7FFF));
    const __m128i sign = _mm_slli_epi32(_mm_xor_si128(halves, magnitude), 16);
    // The half's exponent and fraction where a float keeps them, then scaled
    // by 2^112 (the difference of the biases).
    const __m128 scaled = _mm_mul_ps(_mm_castsi128_ps(_mm_slli_epi32(magnitude, 13)),
                                     _mm_castsi128_ps(_mm_set1_epi32((127 + 112) << 23)));
    const __m128i infNan = _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x7BFF));
    const __m128 top = _mm_and_ps(_mm_castsi128_ps(infNan), _mm_castsi128_ps(_mm_set1_epi32(0x7F800000)));
    return _mm_or_ps(_mm_or_ps(scaled, top), _mm_castsi128_ps(sign));
}

} // namespace gyrelle
