// The wide form of the commonest taps (FilterTaps.h), built for AVX2 and
// called only where the processor has it.
#include "projection/filters/FilterTaps.h"

#include "platform/Avx2Region.h"

#include <immintrin.h>

namespace gyrelle::taps {

// Weighs blocks of texture pixels and sums them, eight floats at a time. The colour routines read
// rows of three-byte pixels and add blue, green and red totals to what the caller's four floats
// already hold; the grey ones read one float per pixel and return a sum of differences from a
// reference. Weights arrive as four per axis, as an N by N grid, or, for the matched kernel, as
// per-axis factors from which MatchedRows builds ten weights for one row at a time.
// addMatchedWeights10Avx2 adds those same rows to a grid instead of to pixels. Line strides count
// bytes.
__attribute__((target("avx2"))) void bicubicTapsAvx2(const uint8_t* line, size_t stride, const float* wx,
                                                      const float* wy, float weight, float* sums)
{
    // Bytes b g r of four pixels spread to b g r 0 each, then widened two
    // pixels at a time to eight floats.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    // A weight fills four neighbouring lanes so that it meets one pixel's b, g, r and 0: low half
    // pixel 0, high half pixel 1.
    const __m256 first = _mm256_setr_ps(wx[0], wx[0], wx[0], wx[0], wx[1], wx[1], wx[1], wx[1]);
    const __m256 second = _mm256_setr_ps(wx[2], wx[2], wx[2], wx[2], wx[3], wx[3], wx[3], wx[3]);
    __m256 total = _mm256_setzero_ps();
    for (int m = 0; m < 4; ++m, line += stride) {
        // The load takes 16 bytes though four pixels fill 12, so the four bytes after them must be
        // readable too; the shuffle drops them.
        const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line)), spread);
        const __m256 pixels01 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
        // The widening reads only the low eight bytes, so pixels 2 and 3 are shifted down there
        // first.
        const __m256 pixels23 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
        const __m256 row = _mm256_add_ps(_mm256_mul_ps(first, pixels01), _mm256_mul_ps(second, pixels23));
        total = _mm256_add_ps(total, _mm256_mul_ps(_mm256_set1_ps(weight * wy[m]), row));
    }
    // The low half has gathered pixels 0 and 2, the high half pixels 1 and 3; adding the halves
    // leaves b, g, r and 0.
    const __m128 both = _mm_add_ps(_mm256_castps256_ps128(total), _mm256_extractf128_ps(total, 1));
    // Four floats are read and written at sums, though the fourth only gains 0.
    _mm_storeu_ps(sums, _mm_add_ps(_mm_loadu_ps(sums), both));
}

GYRELLE_AVX2_BEGIN

template <int N>
void gridTapsAvx2(const uint8_t* line, size_t stride, const float (&w)[N][N], float* sums)
{
    // Four pixels a load, as bicubicTapsAvx2 reads them; past the N-th the
    // weights are 0 (the bytes read there belong to the texture: the rows
    // below are on it).
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    __m256 total = _mm256_setzero_ps();
    for (int m = 0; m < N; ++m, line += stride)
        for (int c = 0; c < N; c += 4) {
            // A row is read up to 16 bytes from its last group of four: for N = 10 that group
            // starts at c = 8, so bytes 24 to 39 are loaded while the tenth pixel ends at byte 29.
            const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 3 * c)), spread);
            const __m256 pixels01 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
            const __m256 pixels23 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
            // The higher argument comes first, so pixel c takes the low half. The tests keep the
            // index inside the row: with N = 10 and c = 8 the weights are w[m][8], w[m][9], 0, 0.
            const __m256 first = _mm256_set_m128(_mm_set1_ps(c + 1 < N ? w[m][c + 1] : 0.0f), _mm_set1_ps(w[m][c]));
            const __m256 second = _mm256_set_m128(_mm_set1_ps(c + 3 < N ? w[m][c + 3] : 0.0f), _mm_set1_ps(c + 2 < N ? w[m][c + 2] : 0.0f));
            total = _mm256_add_ps(total, _mm256_add_ps(_mm256_mul_ps(first, pixels01), _mm256_mul_ps(second, pixels23)));
        }
    const __m128 both = _mm_add_ps(_mm256_castps256_ps128(total), _mm256_extractf128_ps(total, 1));
    _mm_storeu_ps(sums, _mm_add_ps(_mm_loadu_ps(sums), both));
}

namespace {

// The eight lanes' total.
inline float laneTotal(__m256 v)
{
    // Folds eight lanes to four, to two, to one. Lanes 1 to 8 give 6, 8, 10, 12, then 16 and 20 in
    // the lowest two, then 36.
    __m128 four = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    four = _mm_add_ps(four, _mm_movehl_ps(four, four));
    return _mm_cvtss_f32(_mm_add_ss(four, _mm_movehdup_ps(four)));
}

// Ten floats as eight and two (the upper two lanes 0), reading no further.
struct Ten {
    __m256 lo;
    __m128 hi;
};

inline Ten loadTen(const float* f)
{
    // The two floats travel as one double, which is only moved, never computed with; the load
    // clears the upper half.
    return {_mm256_loadu_ps(f), _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(f + 8)))};
}

// The matched kernel's grid a row at a time: row m is along(m) × (xw + xx
// xd2) + down(m) × xw + cross(m) × xd1, as addMatchedWeights makes it.
struct MatchedRows {
    // The parts that depend on the column alone, worked out once and reused by the ten calls of
    // row.
    Ten alongX, w, d1;
    explicit MatchedRows(const MatchedTaps10& k)
    {
        // w must be filled before alongX, which is computed from it.
        w = loadTen(k.xw), d1 = loadTen(k.xd1);
        const Ten d2 = loadTen(k.xd2);
        alongX = {_mm256_add_ps(w.lo, _mm256_mul_ps(_mm256_set1_ps(k.xx), d2.lo)),
                  _mm_add_ps(w.hi, _mm_mul_ps(_mm_set1_ps(k.xx), d2.hi))};
    }
    Ten row(const MatchedTaps10& k, int m) const
    {
        // The overall weight is folded into the three row factors, so the rows come out fully
        // scaled and callers must not apply it again.
        const __m256 a = _mm256_set1_ps(k.weight * k.yw[m]), d = _mm256_set1_ps(k.weight * k.yy * k.yd2[m]),
                     c = _mm256_set1_ps(k.weight * k.xy * k.yd1[m]);
        // The lanes of each factor are all equal, so its low half serves the last two columns.
        const __m128 a4 = _mm256_castps256_ps128(a), d4 = _mm256_castps256_ps128(d), c4 = _mm256_castps256_ps128(c);
        return {_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, alongX.lo), _mm256_mul_ps(d, w.lo)), _mm256_mul_ps(c, d1.lo)),
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(a4, alongX.hi), _mm_mul_ps(d4, w.hi)), _mm_mul_ps(c4, d1.hi))};
    }
};

} // namespace

void matchedTaps10Avx2(const uint8_t* line, size_t stride, const MatchedTaps10& k, float* sums)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const MatchedRows rows(k);
    __m256 total = _mm256_setzero_ps();
    // Twelve floats let the ten weights be taken in fours; the last two are the zeros in the upper
    // lanes of r.hi, so pixels 10 and 11 are read but add nothing. The alignment is needed by the
    // aligned stores below.
    alignas(32) float w[12];
    for (int m = 0; m < 10; ++m, line += stride) {
        const Ten r = rows.row(k, m);
        _mm256_store_ps(w, r.lo);
        _mm_store_ps(w + 8, r.hi);
        for (int n = 0; n < 12; n += 4) {
            const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 3 * n)), spread);
            const __m256 pixels01 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
            const __m256 pixels23 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
            const __m256 first = _mm256_set_m128(_mm_set1_ps(w[n + 1]), _mm_set1_ps(w[n]));
            const __m256 second = _mm256_set_m128(_mm_set1_ps(w[n + 3]), _mm_set1_ps(w[n + 2]));
            total = _mm256_add_ps(total, _mm256_add_ps(_mm256_mul_ps(first, pixels01), _mm256_mul_ps(second, pixels23)));
        }
    }
    const __m128 both = _mm_add_ps(_mm256_castps256_ps128(total), _mm256_extractf128_ps(total, 1));
    _mm_storeu_ps(sums, _mm_add_ps(_mm_loadu_ps(sums), both));
}

// gridStride counts floats, unlike the byte strides of the pixel routines. The rows are added to
// the grid, so it must hold valid values beforehand.
void addMatchedWeights10Avx2(const MatchedTaps10& k, float* grid, size_t gridStride)
{
    const MatchedRows rows(k);
    for (int m = 0; m < 10; ++m, grid += gridStride) {
        const Ten r = rows.row(k, m);
        _mm256_storeu_ps(grid, _mm256_add_ps(_mm256_loadu_ps(grid), r.lo));
        double* last = reinterpret_cast<double*>(grid + 8);
        // Only two floats are read and written here, so whatever follows the tenth column stays
        // untouched.
        _mm_store_sd(last, _mm_castps_pd(_mm_add_ps(_mm_castpd_ps(_mm_load_sd(last)), r.hi)));
    }
}

// Returns the sum of weight × (pixel − reference) and overwrites weights with the sum of the
// weights, so the weighted mean is reference + result / weights. Pixels 12 and 14 with weights 1
// and 3 and reference 10 give 2 + 12 = 14 and 4, a mean of 13.5.
float matchedTaps10GreyAvx2(const uint8_t* line, size_t stride, const MatchedTaps10& k, float reference, float& weights)
{
    const MatchedRows rows(k);
    const __m256 ref = _mm256_set1_ps(reference);
    __m256 total = _mm256_setzero_ps(), weight = _mm256_setzero_ps();
    __m128 rest = _mm_setzero_ps(), restWeight = _mm_setzero_ps();
    for (int m = 0; m < 10; ++m, line += stride) {
        const float* f = reinterpret_cast<const float*>(line);
        const Ten r = rows.row(k, m);
        total = _mm256_add_ps(total, _mm256_mul_ps(r.lo, _mm256_sub_ps(_mm256_loadu_ps(f), ref)));
        // Four floats are read from the ninth on, so twelve per row must be readable; the last two
        // meet weights of 0 and drop out as long as they are finite.
        rest = _mm_add_ps(rest, _mm_mul_ps(r.hi, _mm_sub_ps(_mm_loadu_ps(f + 8), _mm256_castps256_ps128(ref))));
        weight = _mm256_add_ps(weight, r.lo);
        restWeight = _mm_add_ps(restWeight, r.hi);
    }
    // Inserting into a zeroed register gives the upper half a defined 0, which a plain widening
    // cast would not.
    weights = laneTotal(_mm256_add_ps(weight, _mm256_insertf128_ps(_mm256_setzero_ps(), restWeight, 0)));
    return laneTotal(_mm256_add_ps(total, _mm256_insertf128_ps(_mm256_setzero_ps(), rest, 0)));
}

// Unlike the matched form this returns no sum of weights; the caller must know it to undo the
// reference.
template <int N>
float gridTapsGreyAvx2(const uint8_t* line, size_t stride, const float (&w)[N][N], float reference)
{
    const __m256 ref = _mm256_set1_ps(reference);
    __m256 total = _mm256_setzero_ps();
    for (int m = 0; m < N; ++m, line += stride) {
        const float* f = reinterpret_cast<const float*>(line);
        int n = 0;
        for (; n + 8 <= N; n += 8)
            total = _mm256_add_ps(total, _mm256_mul_ps(_mm256_loadu_ps(&w[m][n]), _mm256_sub_ps(_mm256_loadu_ps(f + n), ref)));
        // The tail holds four weights, so N may leave at most four over after the eights: 12
        // leaves four, 16 and 24 none.
        if (n < N) {
            // The last four or fewer: weights past the N-th are 0.
            alignas(16) float tail[4] = {};
            for (int i = 0; n + i < N; ++i) tail[i] = w[m][n + i];
            const __m128 part = _mm_mul_ps(_mm_load_ps(tail), _mm_sub_ps(_mm_loadu_ps(f + n), _mm256_castps256_ps128(ref)));
            total = _mm256_add_ps(total, _mm256_insertf128_ps(_mm256_setzero_ps(), part, 0));
        }
    }
    return laneTotal(total);
}

// The template bodies live here, so another grid size needs its own instantiation line to be
// linkable from elsewhere.
template float gridTapsGreyAvx2<12>(const uint8_t*, size_t, const float (&)[12][12], float);
template float gridTapsGreyAvx2<16>(const uint8_t*, size_t, const float (&)[16][16], float);
template float gridTapsGreyAvx2<24>(const uint8_t*, size_t, const float (&)[24][24], float);

template void gridTapsAvx2<10>(const uint8_t*, size_t, const float (&)[10][10], float*);
template void gridTapsAvx2<12>(const uint8_t*, size_t, const float (&)[12][12], float*);
template void gridTapsAvx2<16>(const uint8_t*, size_t, const float (&)[16][16], float*);
template void gridTapsAvx2<24>(const uint8_t*, size_t, const float (&)[24][24], float*);

GYRELLE_AVX2_END

} // namespace gyrelle::taps
