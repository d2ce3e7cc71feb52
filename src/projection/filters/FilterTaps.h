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
// one) and, in the last lane, the alpha. 8- and 16-bit samples.
struct Sums {
    __m128 lanes = _mm_setzero_ps();
};

// The same for float samples with alpha, or that may be other than finite,
// in double (lanes 0 and 1 in `lo`, 2 and 3 in `hi`), with the weight of every tap, which the sums are divided by: a flat
// texture then comes back exactly, at every weight and sample count. A
// sample times a float weight is exact in double, and the sums' errors,
// some 1e-16 of them, vanish in the rounding to float.
// Guarded (the texture may hold NaN or ±infinity), a tap's non-finite
// samples are left out, and each lane keeps the weight of the taps it took
// (`taken`) and, with alpha, the alpha they gathered (`alpha`), to divide
// by what it took (a colour is taken where it and its alpha are finite).
struct WideSums {
    __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
    double weight = 0;
    __m128d takenLo = _mm_setzero_pd(), takenHi = _mm_setzero_pd();
    __m128d alphaLo = _mm_setzero_pd(), alphaHi = _mm_setzero_pd();
};

// A finite float texture without alpha keeps float's speed: its sums are
// of the differences from the sample under the output pixel's centre
// (`reference`), which a flat texture makes exactly 0, and are divided by
// the weight of every tap. In double instead, alpha would take its colours
// from a reference that may be transparent and hold anything.
struct OffsetSums : Sums {
    __m128 reference = _mm_setzero_ps();
    float weight = 0;
};

template <typename Pixel>
inline constexpr bool kOffsetSums = Pixel::kFloat && !Pixel::kGuarded && !Pixel::kAlpha;

template <typename Pixel>
using SumsFor = std::conditional_t<kOffsetSums<Pixel>, OffsetSums, std::conditional_t<Pixel::kFloat, WideSums, Sums>>;

// The pixel under (tx, ty), straight.
template <typename Pixel>
GYRELLE_TAP_INLINE __m128 pixelUnder(const RasterView& texture, double tx, double ty)
{
    const int32_t column = std::clamp(int32_t(tx), 0, texture.width - 1);
    const int32_t row = std::clamp(int32_t(ty), 0, texture.rows - 1);
    const uint8_t* p = texture.row(row) + texture.column(column) * Pixel::kBytes;
    if (row + 1 < texture.rows) [[likely]]
        return Pixel::template loadStraight<true>(p);
    return Pixel::loadStraight(p);
}

// Sums for the output pixel whose centre lies at (tx, ty).
template <typename Pixel>
GYRELLE_TAP_INLINE SumsFor<Pixel> startSums(const RasterView& texture, double tx, double ty)
{
    SumsFor<Pixel> sums;
    if constexpr (kOffsetSums<Pixel>)
        sums.reference = pixelUnder<Pixel>(texture, tx, ty);
    return sums;
}

// Adds w × the float pixel at p to a row's sums.
template <typename Pixel, bool Wide = false>
GYRELLE_TAP_INLINE void addWide(WideSums& h, double w, const uint8_t* p)
{
    __m128 lanes = Pixel::template loadStraight<Wide>(p);
    const __m128d weight = _mm_set1_pd(w);
    __m128d takenLo, takenHi;
    if constexpr (Pixel::kGuarded) {
        // All exponent bits set: an infinity or a NaN.
        const __m128i exponent = _mm_set1_epi32(0x7F800000);
        __m128i bad = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(lanes), exponent), exponent);
        if constexpr (Pixel::kAlpha)
            bad = _mm_or_si128(bad, _mm_and_si128(_mm_shuffle_epi32(bad, _MM_SHUFFLE(3, 3, 3, 3)),
                                                  _mm_set_epi32(0, -1, -1, -1)));
        lanes = _mm_andnot_ps(_mm_castsi128_ps(bad), lanes);
        const __m128 taken = _mm_andnot_ps(_mm_castsi128_ps(bad), _mm_set1_ps(1.0f));
        takenLo = _mm_cvtps_pd(taken);
        takenHi = _mm_cvtps_pd(_mm_movehl_ps(taken, taken));
        h.takenLo = _mm_add_pd(h.takenLo, _mm_mul_pd(weight, takenLo));
        h.takenHi = _mm_add_pd(h.takenHi, _mm_mul_pd(weight, takenHi));
    }
    __m128d lo = _mm_cvtps_pd(lanes), hi = _mm_cvtps_pd(_mm_movehl_ps(lanes, lanes));
    if constexpr (Pixel::kAlpha) {
        const __m128d alpha = _mm_unpackhi_pd(hi, hi);
        if constexpr (Pixel::kGuarded) {
            const __m128d weighted = _mm_mul_pd(weight, alpha);
            h.alphaLo = _mm_add_pd(h.alphaLo, _mm_mul_pd(weighted, takenLo));
            h.alphaHi = _mm_add_pd(h.alphaHi, _mm_mul_pd(weighted, takenHi));
        }
        lo = _mm_mul_pd(lo, alpha);
        hi = _mm_mul_pd(hi, _mm_move_sd(_mm_set1_pd(1.0), alpha)); // (a, 1): the alpha stays itself
    }
    h.lo = _mm_add_pd(h.lo, _mm_mul_pd(weight, lo));
    h.hi = _mm_add_pd(h.hi, _mm_mul_pd(weight, hi));
}

// sums += w × a row's sums.
template <typename Pixel>
GYRELLE_TAP_INLINE void addRow(WideSums& sums, double w, const WideSums& h)
{
    const __m128d weight = _mm_set1_pd(w);
    sums.lo = _mm_add_pd(sums.lo, _mm_mul_pd(weight, h.lo));
    sums.hi = _mm_add_pd(sums.hi, _mm_mul_pd(weight, h.hi));
    if constexpr (Pixel::kGuarded) {
        sums.takenLo = _mm_add_pd(sums.takenLo, _mm_mul_pd(weight, h.takenLo));
        sums.takenHi = _mm_add_pd(sums.takenHi, _mm_mul_pd(weight, h.takenHi));
        if constexpr (Pixel::kAlpha) {
            sums.alphaLo = _mm_add_pd(sums.alphaLo, _mm_mul_pd(weight, h.alphaLo));
            sums.alphaHi = _mm_add_pd(sums.alphaHi, _mm_mul_pd(weight, h.alphaHi));
        }
    }
}

// The N × N taps of a float texture from (ix, iy) on.
template <int N, typename Pixel>
GYRELLE_TAP_INLINE void accumulateWide(const RasterView& texture, int32_t ix, int32_t iy, const float* wx,
                                       const float* wy, float weight, WideSums& sums)
{
    double across = 0, down = 0;
    for (int n = 0; n < N; ++n) {
        across += wx[n];
        down += wy[n];
    }
    sums.weight += double(weight) * down * across;
    const int32_t width = texture.width;
    if (ix >= 0 && ix + N <= width && iy >= 0 && iy + N < texture.rows) [[likely]] {
        const uint8_t* line = texture.row(iy) + texture.column(ix) * Pixel::kBytes;
        for (int m = 0; m < N; ++m, line += texture.stride) {
            WideSums h;
            for (int n = 0; n < N; ++n) addWide<Pixel, true>(h, wx[n], line + n * Pixel::kBytes);
            addRow<Pixel>(sums, double(weight) * wy[m], h);
        }
        return;
    }
    int32_t columns[N];
    for (int n = 0; n < N; ++n) columns[n] = sphereColumn(ix + n, width);
    for (int m = 0; m < N; ++m) {
        const SphereRow r = sphereRow(iy + m, texture.rows);
        const uint8_t* line = texture.row(r.row);
        WideSums h;
        for (int n = 0; n < N; ++n) {
            // Past a pole the row continues half a turn round.
            const int32_t c = r.acrossPole ? sphereColumn(ix + n + width / 2, width) : columns[n];
            addWide<Pixel>(h, wx[n], line + texture.column(c) * Pixel::kBytes);
        }
        addRow<Pixel>(sums, double(weight) * wy[m], h);
    }
}

// Whether the processor runs AVX2, for the wide form of the commonest taps.
inline const bool kTapsAvx2 = __builtin_cpu_supports("avx2");

// The 4 × 4 taps of an 8-bit 3-channel texture, all on it and above its last row
// (so that each row of four pixels may be read as 16 bytes): `line` is the
// top left tap. Adds weight × the sample to sums[0 … 3]. Two pixels a
// register: a row is one load, one shuffle and two widenings.
void bicubicTapsAvx2(const uint8_t* line, size_t stride, const float* wx, const float* wy, float weight,
                     float* sums);

// The N × N taps (N = 10, 12, 16 or 24: the area filter's and lanczos5's
// grids) of an 8-bit 3-channel texture weighted by a grid, on the same
// terms: adds the weighted sum to sums[0 … 3]. Four pixels a load.
template <int N>
void gridTapsAvx2(const uint8_t* line, size_t stride, const float (&w)[N][N], float* sums);

// A ten-tap kernel's sample with its blur matched to a footprint, by the
// separable terms of its grid: row m is weight × (yw[m] × (xw + xx xd2) +
// yy yd2[m] × xw + xy yd1[m] × xd1) (addMatchedWeights), each array the ten
// weights or derivatives of one phase.
struct MatchedTaps10 {
    const float *xw, *xd1, *xd2;
    const float *yw, *yd1, *yd2;
    float weight, xx, yy, xy;
};

// The 10 × 10 taps of an 8-bit 3-channel texture weighted so, on the terms
// of gridTapsAvx2: the grid's weights made a row at a time, in registers,
// as the row is read.
void matchedTaps10Avx2(const uint8_t* line, size_t stride, const MatchedTaps10& k, float* sums);

// Adds those weights to a grid of floats: row m to the ten floats from
// grid + m × gridStride on (addMatchedWeights).
void addMatchedWeights10Avx2(const MatchedTaps10& k, float* grid, size_t gridStride);

// The same over a one-channel finite float texture (grey, its sums as
// differences from `reference`): returns Σ weight × (pixel − reference)
// and puts the weights' total in `weights`. Eight pixels a load.
float matchedTaps10GreyAvx2(const uint8_t* line, size_t stride, const MatchedTaps10& k, float reference,
                            float& weights);

// gridTapsAvx2's sum over a one-channel finite float texture, as
// matchedTaps10GreyAvx2 takes it (N = 12, 16 or 24).
template <int N>
float gridTapsGreyAvx2(const uint8_t* line, size_t stride, const float (&w)[N][N], float reference);

// One-channel float samples whose sums are differences from a reference:
// the grey maps of surveys, which have taps of their own.
template <typename Pixel>
inline constexpr bool kGreyFloat = kOffsetSums<Pixel> && Pixel::kChannels == 1 && !Pixel::kHalf;

// The N × N taps of an 8- or 16-bit texture, or of a finite float one
// without alpha (then as differences from the reference), from (ix, iy) on.
template <int N, typename Pixel>
GYRELLE_TAP_INLINE void accumulateNarrow(const RasterView& texture, int32_t ix, int32_t iy, const float* wx,
                                         const float* wy, float weight, SumsFor<Pixel>& sums)
{
    constexpr bool kOffset = kOffsetSums<Pixel>;
    auto tap = [&](const __m128 pixel) {
        if constexpr (kOffset)
            return _mm_sub_ps(pixel, sums.reference);
        else
            return pixel;
    };
    if constexpr (kOffset) {
        // In float: the weight only scales the differences.
        float across = 0, down = 0;
        for (int n = 0; n < N; ++n) {
            across += wx[n];
            down += wy[n];
        }
        sums.weight += weight * down * across;
    }
    const int32_t width = texture.width;
    __m128 total = sums.lanes;
    if (ix >= 0 && ix + N <= width && iy >= 0 && iy + N < texture.rows) [[likely]] {
        // All taps on the texture and above its last row: no wrapping, no
        // crossing, and every pixel may be read wide.
        const uint8_t* line = texture.row(iy) + texture.column(ix) * Pixel::kBytes;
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
                h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(wx[n]), tap(Pixel::template load<true>(line + n * Pixel::kBytes))));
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
                h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(wx[n]), tap(Pixel::load(line + texture.column(columns[n]) * Pixel::kBytes))));
        } else {
            // Past a pole the row continues half a turn round.
            for (int n = 0; n < N; ++n) {
                const int32_t c = sphereColumn(ix + n + width / 2, width);
                h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(wx[n]), tap(Pixel::load(line + texture.column(c) * Pixel::kBytes))));
            }
        }
        total = _mm_add_ps(total, _mm_mul_ps(_mm_set1_ps(weight * wy[m]), h));
    }
    sums.lanes = total;
}

// Adds weight × (the kernel's sample at (tx, ty)). tx lies in [0, W); ty
// anywhere a kernel's taps reach from within the texture.
template <typename Kernel, typename Pixel>
GYRELLE_TAP_INLINE void accumulate(const RasterView& texture, double tx, double ty, float weight, SumsFor<Pixel>& sums)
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
    if constexpr (Pixel::kFloat && !kOffsetSums<Pixel>)
        accumulateWide<N, Pixel>(texture, ix, iy, wx, wy, weight, sums);
    else
        accumulateNarrow<N, Pixel>(texture, ix, iy, wx, wy, weight, sums);
}

// The N × N taps from (ix, iy) on, each with a weight of its own (w[m][n]:
// row m, column n), as accumulateNarrow and accumulateWide take them; the
// sums' weight gains the weights' total.
template <int N, typename Pixel>
GYRELLE_TAP_INLINE void accumulateGrid(const RasterView& texture, int32_t ix, int32_t iy, const float (&w)[N][N],
                                       SumsFor<Pixel>& sums)
{
    constexpr bool kWide = Pixel::kFloat && !kOffsetSums<Pixel>;
    constexpr bool kOffset = kOffsetSums<Pixel>;
    if constexpr (kWide || kOffset) {
        double total = 0;
        for (int m = 0; m < N; ++m)
            for (int n = 0; n < N; ++n) total += w[m][n];
        sums.weight += decltype(sums.weight)(total);
    }
    auto tap = [&](const __m128 pixel) {
        if constexpr (kOffset)
            return _mm_sub_ps(pixel, sums.reference);
        else
            return pixel;
    };
    const int32_t width = texture.width;
    const bool inside = ix >= 0 && ix + N <= width && iy >= 0 && iy + N < texture.rows;
    if constexpr ((N == 12 || N == 16 || N == 24) && kGreyFloat<Pixel>) {
        if (inside && kTapsAvx2) {
            const float sum = gridTapsGreyAvx2<N>(texture.row(iy) + texture.column(ix) * Pixel::kBytes, texture.stride, w,
                                                  _mm_cvtss_f32(sums.reference));
            sums.lanes = _mm_add_ss(sums.lanes, _mm_set_ss(sum));
            return;
        }
    }
    if constexpr ((N == 10 || N == 12 || N == 16 || N == 24) && std::is_same_v<Pixel, Colour8>) {
        if (inside && kTapsAvx2) {
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, sums.lanes);
            gridTapsAvx2<N>(texture.row(iy) + texture.column(ix) * Pixel::kBytes, texture.stride, w, lanes);
            sums.lanes = _mm_load_ps(lanes);
            return;
        }
    }
    // Pixels from a row's start to each tap's column (a window on a texture
    // read in tiles starts at a column of its own).
    size_t columns[N];
    for (int n = 0; n < N; ++n) columns[n] = texture.column(inside ? ix + n : sphereColumn(ix + n, width));
    for (int m = 0; m < N; ++m) {
        const SphereRow r = inside ? SphereRow{iy + m, false} : sphereRow(iy + m, texture.rows);
        const uint8_t* line = texture.row(r.row);
        // Past a pole the row continues half a turn round.
        auto column = [&](int n) {
            return r.acrossPole ? texture.column(sphereColumn(ix + n + width / 2, width)) : columns[n];
        };
        if constexpr (kWide) {
            WideSums h;
            if (inside) {
                for (int n = 0; n < N; ++n) addWide<Pixel, true>(h, w[m][n], line + columns[n] * Pixel::kBytes);
            } else {
                for (int n = 0; n < N; ++n) addWide<Pixel>(h, w[m][n], line + column(n) * Pixel::kBytes);
            }
            addRow<Pixel>(sums, 1.0, h);
        } else {
            __m128 h = _mm_setzero_ps();
            if (inside) {
                for (int n = 0; n < N; ++n)
                    h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(w[m][n]),
                                                 tap(Pixel::template load<true>(line + columns[n] * Pixel::kBytes))));
            } else {
                for (int n = 0; n < N; ++n)
                    h = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(w[m][n]), tap(Pixel::load(line + column(n) * Pixel::kBytes))));
            }
            sums.lanes = _mm_add_ps(sums.lanes, h);
        }
    }
}

// How a sample's blur is to change, in texture pixels squared: the
// covariance of the patch it stands for (an output pixel's footprint, or a
// cell of it) less that of a texture pixel (the unit square's, 1/12 each
// way), as the terms of ½ Σ D_ij ∂i ∂j: half the change along x and along
// y, the whole of the cross term.
struct BlurChange {
    float xx = 0, yy = 0, xy = 0;
};

// The texture pixel at or before a sample at (tx, ty) along each axis: the
// kernel's taps start N / 2 - 1 pixels before it.
struct TapBase {
    int32_t x, y;
};
inline TapBase tapBase(const RasterView& texture, double tx, double ty)
{
    return {int32_t(tx - 0.5 + texture.width) - texture.width, int32_t(ty - 0.5 + 2.0 * texture.rows) - 2 * texture.rows};
}

// Adds accumulateMatched's weights for a sample at (tx, ty), whose tap base
// is `base`, to the grid `w` at row `row` and column `column`.
template <typename Kernel, int G>
GYRELLE_TAP_INLINE void addMatchedWeights(double tx, double ty, TapBase base, float weight, const BlurChange& change,
                                          float (&w)[G][G], int row, int column)
{
    constexpr int N = Kernel::kTaps;
    const auto& px = Kernel::phase(float(tx - 0.5 - base.x));
    const auto& py = Kernel::phase(float(ty - 0.5 - base.y));
    float alongX[N];
    for (int n = 0; n < N; ++n) alongX[n] = px.w[size_t(n)] + change.xx * px.d2[size_t(n)];
    for (int m = 0; m < N; ++m) {
        const float along = weight * py.w[size_t(m)], down = weight * change.yy * py.d2[size_t(m)],
                    cross = weight * change.xy * py.d1[size_t(m)];
        float* to = &w[row + m][column];
        for (int n = 0; n < N; ++n) to[n] += along * alongX[n] + down * px.w[size_t(n)] + cross * px.d1[size_t(n)];
    }
}

// A ten-tap kernel's sample at (tx, ty), whose tap base is `base`, as the
// wide matched taps take it.
template <typename Kernel>
GYRELLE_TAP_INLINE MatchedTaps10 matchedTaps10(double tx, double ty, TapBase base, float weight,
                                               const BlurChange& change)
{
    static_assert(Kernel::kTaps == 10);
    const auto& px = Kernel::phase(float(tx - 0.5 - base.x));
    const auto& py = Kernel::phase(float(ty - 0.5 - base.y));
    return {px.w.data(), px.d1.data(), px.d2.data(), py.w.data(), py.d1.data(), py.d2.data(),
            weight, change.xx, change.yy, change.xy};
}

// Adds weight × (the kernel's sample at (tx, ty), its blur changed by
// `change`): the kernel's weights plus the second-order terms of the
// change, from the derivatives of its weights. A kernel that
// MatchesFootprints only.
template <typename Kernel, typename Pixel>
GYRELLE_TAP_INLINE void accumulateMatched(const RasterView& texture, double tx, double ty, float weight,
                                          const BlurChange& change, SumsFor<Pixel>& sums)
{
    constexpr int N = Kernel::kTaps;
    constexpr int kFirst = -(N / 2 - 1);
    const TapBase base = tapBase(texture, tx, ty);
    if constexpr (N == 10 && (std::is_same_v<Pixel, Colour8> || kGreyFloat<Pixel>)) {
        const int32_t ix = base.x + kFirst, iy = base.y + kFirst;
        if (kTapsAvx2 && ix >= 0 && ix + N <= texture.width && iy >= 0 && iy + N < texture.rows) {
            const MatchedTaps10 k = matchedTaps10<Kernel>(tx, ty, base, weight, change);
            const uint8_t* line = texture.row(iy) + texture.column(ix) * Pixel::kBytes;
            if constexpr (kGreyFloat<Pixel>) {
                float weights;
                const float sum = matchedTaps10GreyAvx2(line, texture.stride, k, _mm_cvtss_f32(sums.reference), weights);
                sums.weight += weights;
                sums.lanes = _mm_add_ss(sums.lanes, _mm_set_ss(sum));
            } else {
                alignas(16) float lanes[4];
                _mm_store_ps(lanes, sums.lanes);
                matchedTaps10Avx2(line, texture.stride, k, lanes);
                sums.lanes = _mm_load_ps(lanes);
            }
            return;
        }
    }
    float w[N][N] = {};
    addMatchedWeights<Kernel>(tx, ty, base, weight, change, w, 0, 0);
    accumulateGrid<N, Pixel>(texture, base.x + kFirst, base.y + kFirst, w, sums);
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
        __builtin_prefetch(texture.row(row) + texture.column(ix) * Pixel::kBytes);
    }
}

// The sums as a pixel of the texture's form (FilterPixel::store), for the
// output pixel whose centre lies at (tx, ty).
// Float sums are divided by their weight. Guarded, each lane by the weight
// of the samples it took, if they carry more than half the filter's weight;
// if not, the lane takes the sample of the texture pixel under the centre,
// as nearest would: a texture all +infinity stays so, a NaN hole keeps about
// its shape (neither spreading nor shrunk by a kernel's width), and no lane
// divides by the small or negative sums that the outer lobes of bicubic and
// lanczos3 leave when the middle taps are missing.
template <typename Pixel>
GYRELLE_TAP_INLINE void store(const SumsFor<Pixel>& sums, const RasterView& texture, double tx, double ty,
                              uint8_t* out)
{
    if constexpr (!Pixel::kFloat) {
        Pixel::store(sums.lanes, out);
    } else if constexpr (kOffsetSums<Pixel>) {
        const __m128 lanes = _mm_add_ps(sums.reference, _mm_div_ps(sums.lanes, _mm_set1_ps(sums.weight)));
        Pixel::store(lanes, out);
    } else {
        alignas(16) double s[4];
        _mm_store_pd(s, sums.lo);
        _mm_store_pd(s + 2, sums.hi);
        float v[4];
        if constexpr (!Pixel::kGuarded) {
            if constexpr (Pixel::kAlpha) {
                const double alpha = s[3] / sums.weight;
                const bool seen = alpha > Pixel::kTransparent;
                for (int k = 0; k < 3; ++k) v[k] = seen ? float(s[k] / s[3]) : 0.0f;
                v[3] = float(alpha);
            } else {
                for (int k = 0; k < 4; ++k) v[k] = float(s[k] / sums.weight);
            }
        } else {
            alignas(16) double taken[4], alpha[4];
            _mm_store_pd(taken, sums.takenLo);
            _mm_store_pd(taken + 2, sums.takenHi);
            _mm_store_pd(alpha, sums.alphaLo);
            _mm_store_pd(alpha + 2, sums.alphaHi);
            alignas(16) float nearest[4];
            _mm_store_ps(nearest, pixelUnder<Pixel>(texture, tx, ty));
            for (int k = 0; k < 4; ++k) {
                if (!(taken[k] > 0.5 * sums.weight))
                    v[k] = nearest[k];
                else if (Pixel::kAlpha && k < 3)
                    v[k] = alpha[k] > Pixel::kTransparent * taken[k] ? float(s[k] / alpha[k]) : 0.0f;
                else
                    v[k] = float(s[k] / taken[k]);
            }
        }
        Pixel::storeFloats(v, out);
    }
}

} // namespace gyrelle::taps
