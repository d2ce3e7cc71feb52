#pragma once
// The taps of one kernel sample, shared by the interpolating filters and the
// area filter's samples. A pixel's channels travel together in the four lanes
// of one SSE register (blue, green, red and alpha or nothing), so a tap is a
// load, a widening and one multiply-add whatever the channel count.
#include "projection/filters/SphereRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace gyrelle::taps {

// A filter's running sums: the colours (premultiplied by alpha when there is
// one) and, in the last lane, the alpha.
struct Sums {
    __m128 lanes = _mm_setzero_ps();
};

// The pixel at p as four floats. `Wide` reads a 3-channel pixel as four
// bytes, the fourth ignored: only for a pixel that is not the picture's last
// (the last one's fourth byte may lie past the picture). Otherwise a
// 3-channel pixel is read byte by byte.
template <int Channels, bool Wide = false>
inline __m128 pixelLanes(const uint8_t* p)
{
    uint32_t bytes;
    if constexpr (Channels == 4 || Wide) {
        std::memcpy(&bytes, p, 4);
        if constexpr (Channels == 3) bytes &= 0xFFFFFFu;
    } else {
        bytes = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(bytes)), zero);
    const __m128 lanes = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
    if constexpr (Channels == 4) {
        // (b a, g a, r a, a): colours weighted by their alpha, the alpha as it is.
        const __m128 alpha = _mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128 colourMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        const __m128 factor = _mm_or_ps(_mm_and_ps(alpha, colourMask), _mm_set_ps(1.0f, 0, 0, 0));
        return _mm_mul_ps(lanes, factor);
    } else {
        return lanes;
    }
}

// Whether the processor runs AVX2, for the wide form of the commonest taps.
inline const bool kTapsAvx2 = __builtin_cpu_supports("avx2");

// The 4 × 4 taps of a 3-channel texture, all on it and above its last row
// (so that each row of four pixels may be read as 16 bytes): `line` is the
// top left tap. Adds weight × the sample to sums[0 … 3]. Two pixels a
// register: a row is one load, one shuffle and two widenings.
void bicubicTapsAvx2(const uint8_t* line, size_t stride, const float* wx, const float* wy, float weight,
                     float* sums);

// Adds weight × (the kernel's sample at (tx, ty)). tx lies in [0, W); ty
// anywhere a kernel's taps reach from within the texture.
template <typename Kernel, int Channels>
inline void accumulate(const RasterView& texture, double tx, double ty, float weight, Sums& sums)
{
    constexpr int N = Kernel::kTaps;
    constexpr int kFirst = -(N / 2 - 1);
    const double sx = tx - 0.5, sy = ty - 0.5;
    // Floors by truncating a value moved above 0 by a whole number of pixels
    // (tx and ty never lie that far below 0): one conversion, no rounding
    // mode to change.
    const int32_t baseX = int32_t(sx + texture.width) - texture.width;
    const int32_t baseY = int32_t(sy + 2.0 * texture.rows) - 2 * texture.rows;
    const double fx = baseX, fy = baseY;
    const int32_t ix = baseX + kFirst, iy = baseY + kFirst;
    float wx[N], wy[N];
    Kernel::weights(float(sx - fx), wx);
    Kernel::weights(float(sy - fy), wy);

    const int32_t width = texture.width;
    __m128 total = sums.lanes;
    if (ix >= 0 && ix + N <= width && iy >= 0 && iy + N < texture.rows) [[likely]] {
        // All taps on the texture and above its last row: no wrapping, no
        // crossing, and every pixel may be read four bytes wide.
        const uint8_t* line = texture.row(iy) + size_t(ix) * Channels;
        if constexpr (N == 4 && Channels == 3) {
            if (kTapsAvx2) {
                alignas(16) float lanes[4];
                _mm_store_ps(lanes, total);
                bicubicTapsAvx2(line, texture.stride, wx, wy, weight, lanes);
                sums.lanes = _mm_load_ps(lanes);
                return;
            }
        }
        for (int m = 0; m < N; ++m, line += texture.stride) {
            __m128 h = _mm_setzero_ps();
            for (int n = 0; n < N; ++n)
                h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(wx[n]), pixelLanes<Channels, true>(line + n * Channels)));
            total = _mm_add_ps(total, _mm_mul_ps(_mm_set1_ps(weight * wy[m]), h));
        }
        sums.lanes = total;
        return;
    }
    int32_t columns[N];
    for (int n = 0; n < N; ++n) columns[n] = sphereColumn(ix + n, width);
    for (int m = 0; m < N; ++m) {
        const SphereRow r = sphereRow(iy + m, texture.rows);
        const uint8_t* line = texture.row(r.row);
        __m128 h = _mm_setzero_ps();
        if (!r.acrossPole) [[likely]] {
            for (int n = 0; n < N; ++n)
                h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(wx[n]), pixelLanes<Channels>(line + size_t(columns[n]) * Channels)));
        } else {
            // Past a pole the row continues half a turn round.
            for (int n = 0; n < N; ++n) {
                const int32_t c = sphereColumn(ix + n + width / 2, width);
                h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(wx[n]), pixelLanes<Channels>(line + size_t(c) * Channels)));
            }
        }
        total = _mm_add_ps(total, _mm_mul_ps(_mm_set1_ps(weight * wy[m]), h));
    }
    sums.lanes = total;
}

// Asks for the texture lines a kernel's taps will read around (tx, ty).
template <typename Kernel, int Channels>
inline void prefetch(const RasterView& texture, double tx, double ty)
{
    constexpr int N = Kernel::kTaps;
    const int32_t ix = std::clamp(int32_t(tx - 0.5) - (N / 2 - 1), 0, texture.width - 1);
    const int32_t iy = int32_t(ty - 0.5) - (N / 2 - 1);
    for (int m = 0; m < N; ++m) {
        const int32_t row = std::clamp(iy + m, 0, texture.rows - 1);
        __builtin_prefetch(texture.row(row) + size_t(ix) * Channels);
    }
}

// The sums as 8-bit channels: unpremultiplied, rounded half up, clamped.
template <int Channels>
inline void store(const Sums& sums, uint8_t* out)
{
    __m128 lanes = sums.lanes;
    if constexpr (Channels == 4) {
        // Colours were weighted by alpha in 0 … 255; where no weight is left
        // (transparent all round, or a kernel's negative lobes), nothing shows.
        alignas(16) float v[4];
        _mm_store_ps(v, lanes);
        const float scale = v[3] > 1e-3f ? 1.0f / v[3] : 0.0f;
        lanes = _mm_mul_ps(lanes, _mm_set_ps(1.0f, scale, scale, scale));
    }
    // Half up: truncation of v + ½, which is the floor wherever it is not
    // negative; anything below that saturates to 0 in the packing, as
    // anything above 255 saturates to 255.
    const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(lanes, _mm_set1_ps(0.5f)));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), _mm_setzero_si128());
    const uint32_t packed = uint32_t(_mm_cvtsi128_si32(bytes));
    out[0] = uint8_t(packed);
    out[1] = uint8_t(packed >> 8);
    out[2] = uint8_t(packed >> 16);
    if constexpr (Channels == 4) out[3] = uint8_t(packed >> 24);
}

} // namespace gyrelle::taps
