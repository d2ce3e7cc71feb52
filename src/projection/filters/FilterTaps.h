#pragma once
// The taps of one kernel sample, shared by the interpolating filters and the
// area filter's samples. A pixel's channels travel together in the four lanes
// of one SSE register (FilterPixel.h), so a tap is a load, a widening and one
// multiply-add whatever the channel count and depth.
#include "projection/filters/FilterPixel.h"
#include "projection/filters/SphereRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

namespace gyrelle::taps {

// A filter's running sums: the colours (premultiplied by alpha when there is
// one) and, in the last lane, the alpha.
struct Sums {
    __m128 lanes = _mm_setzero_ps();
};

// Whether the processor runs AVX2, for the wide form of the commonest taps.
inline const bool kTapsAvx2 = __builtin_cpu_supports("avx2");

// The 4 × 4 taps of an 8-bit 3-channel texture, all on it and above its last row
// (so that each row of four pixels may be read as 16 bytes): `line` is the
// top left tap. Adds weight × the sample to sums[0 … 3]. Two pixels a
// register: a row is one load, one shuffle and two widenings.
void bicubicTapsAvx2(const uint8_t* line, size_t stride, const float* wx, const float* wy, float weight,
                     float* sums);

// Adds weight × (the kernel's sample at (tx, ty)). tx lies in [0, W); ty
// anywhere a kernel's taps reach from within the texture.
template <typename Kernel, typename Pixel>
GYRELLE_TAP_INLINE void accumulate(const RasterView& texture, double tx, double ty, float weight, Sums& sums)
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
        // crossing, and every pixel may be read wide.
        const uint8_t* line = texture.row(iy) + size_t(ix) * Pixel::kBytes;
        if constexpr (N == 4 && std::is_same_v<Pixel, Colour8>) {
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
                h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(wx[n]), Pixel::template load<true>(line + n * Pixel::kBytes)));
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
                h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(wx[n]), Pixel::load(line + size_t(columns[n]) * Pixel::kBytes)));
        } else {
            // Past a pole the row continues half a turn round.
            for (int n = 0; n < N; ++n) {
                const int32_t c = sphereColumn(ix + n + width / 2, width);
                h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(wx[n]), Pixel::load(line + size_t(c) * Pixel::kBytes)));
            }
        }
        total = _mm_add_ps(total, _mm_mul_ps(_mm_set1_ps(weight * wy[m]), h));
    }
    sums.lanes = total;
}

// Asks for the texture lines a kernel's taps will read around (tx, ty).
template <typename Kernel, typename Pixel>
inline void prefetch(const RasterView& texture, double tx, double ty)
{
    constexpr int N = Kernel::kTaps;
    const int32_t ix = std::clamp(int32_t(tx - 0.5) - (N / 2 - 1), 0, texture.width - 1);
    const int32_t iy = int32_t(ty - 0.5) - (N / 2 - 1);
    for (int m = 0; m < N; ++m) {
        const int32_t row = std::clamp(iy + m, 0, texture.rows - 1);
        __builtin_prefetch(texture.row(row) + size_t(ix) * Pixel::kBytes);
    }
}

// The sums as a pixel of the texture's form (FilterPixel::store).
template <typename Pixel>
GYRELLE_TAP_INLINE void store(const Sums& sums, uint8_t* out)
{
    Pixel::store(sums.lanes, out);
}

} // namespace gyrelle::taps
