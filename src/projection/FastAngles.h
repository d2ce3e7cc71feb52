#pragma once
// A cheap arc tangent in double precision with a bound on its error, for the
// projection loop's fast path. The loop uses it only to decide integers far
// from a truncation boundary; the bound below is what "far" must exceed.
//
// FastArcTan2(y, x) for finite y, x with max(|x|, |y|) ≥ 2^-1000 (so that
// the product below is no subnormal; the projection's are above 10^-40),
// |result| ≤ pi:
//
//   With lo = min(|x|, |y|) and hi = max(|x|, |y|), t = lo / hi lies in [0, 1].
//   When lo > k·hi (k = tan(pi/8) as a double, the product rounded: the test
//   is that of t against tan(pi/8) to within a relative 2^-52, which is all
//   the bound on u below needs) the argument is moved to
//   u = (lo − hi) / (lo + hi) = (t − 1) / (t + 1), and atan t = pi/4 + atan u;
//   else u = lo / hi = t. Either way |u| < 0.41422 (just past tan(pi/8)).
//   One division either way: numerator and denominator are chosen first.
//   atan u is the Taylor series u − u³/3 + … − u²⁷/27 (14 terms). The series
//   alternates with terms falling in size, so the part left off is below the
//   first omitted term: |u|²⁹/29 < 0.41422²⁹/29 < 2.8e-13 < 2^-41.
//   Rounding, each step bounded by half an ulp of a value below 4 (2^-52) or by
//   a relative 2^-53:
//     u = lo / hi: one rounding, relative 2^-53, moving atan u by at most
//        |u|·2^-53/(1+u²) < 2^-53;
//     u = (lo − hi) / (lo + hi): the difference, the sum and the quotient
//        relative 2^-53 each, together below 4.01·2^-53, moving atan u by at
//        most |u|·4.01·2^-53 < 0.41422·4.01·2^-53 < 1.67·2^-53 < 2^-52;
//     the series by Horner in u²: 14 products and 14 sums on values below 1,
//        coefficients 1/(2n+1) rounded, at most 30 roundings of relative 2^-53
//        on terms whose magnitudes sum below 0.45: ≤ 30·2^-53·0.45 < 2^-49;
//     the constants pi/4, pi/2, pi as doubles: 2^-53 relative each, and the
//        sums and differences pi/4 + …, pi/2 − …, pi − …: half an ulp each.
//   All together: |FastArcTan2(y, x) − atan2(y, x)| < 2^-41 + 2^-46 < 2^-40.
//   The sign is that of y (its sign bit for ±0), exactly like atan2.
//
// Written without branches on the data. FastArcTan2x4 does the same
// operations on lanes of four, except that each Horner step's product and sum
// are one fused multiply-add, rounded once where the count above rounds
// twice: its rounding errors are no larger, so the bound holds for it too,
// though a lane may differ from FastArcTan2's result in its last bits.
#include <cmath>
#include <immintrin.h>

namespace gyrelle::fast {

inline constexpr double kAtanErrorBound = 0x1p-40;

namespace detail {

inline constexpr double kTanPiOver8 = 0.41421356237309503; // rounded; either side works
inline constexpr double kPiOver4 = 0.78539816339744831;
inline constexpr double kPiOver2 = 1.5707963267948966;
inline constexpr double kPi = 3.141592653589793;
// ±1/(2n + 1) rounded to nearest, n = 13 down to 1, for the Horner steps.
// Written out: with the rounding mode a runtime fact the compiler would
// leave thirteen divisions per call to run time.
inline constexpr double kSeries[13] = {
    -0x1.2f684bda12f68p-5, // −1/27
    0x1.47ae147ae147bp-5,  //  1/25
    -0x1.642c8590b2164p-5, // −1/23
    0x1.8618618618618p-5,  //  1/21
    -0x1.af286bca1af28p-5, // −1/19
    0x1.e1e1e1e1e1e1ep-5,  //  1/17
    -0x1.1111111111111p-4, // −1/15
    0x1.3b13b13b13b14p-4,  //  1/13
    -0x1.745d1745d1746p-4, // −1/11
    0x1.c71c71c71c71cp-4,  //  1/9
    -0x1.2492492492492p-3, // −1/7
    0x1.999999999999ap-3,  //  1/5
    -0x1.5555555555555p-2, // −1/3
};

} // namespace detail

inline double FastArcTan2(double y, double x)
{
    using namespace detail;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double hi = ax > ay ? ax : ay;
    const double lo = ax > ay ? ay : ax;
    const bool reduced = lo > kTanPiOver8 * hi;
    const double num = reduced ? lo - hi : lo;
    const double den = reduced ? lo + hi : hi;
    const double u = num / den;
    const double u2 = u * u;
    double p = kSeries[0];
    for (int k = 1; k < 13; ++k) p = p * u2 + kSeries[k];
    const double atanU = u + u * (u2 * p);
    double r = reduced ? kPiOver4 + atanU : atanU;
    r = ay > ax ? kPiOver2 - r : r;
    r = x < 0 ? kPi - r : r; // x = −0 counts as 0: the y = 0 case is handled by the caller
    return std::signbit(y) ? -r : r;
}

// N vectors of four lanes at once, each lane within the bound of its
// FastArcTan2(y[k], x[k]). The steps run across the N vectors together, so
// that N independent chains of the series hide each other's latency. Needs a
// CPU with AVX2 and FMA.
template <int N>
__attribute__((target("avx2,fma"))) inline void FastArcTan2x4(const __m256d* y, const __m256d* x, __m256d* out)
{
    using namespace detail;
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d ax[N], ay[N], u[N], u2[N], p[N], reduced[N];
    for (int k = 0; k < N; ++k) {
        ax[k] = _mm256_andnot_pd(sign, x[k]);
        ay[k] = _mm256_andnot_pd(sign, y[k]);
        const __m256d xWider = _mm256_cmp_pd(ax[k], ay[k], _CMP_GT_OQ); // ax > ay
        const __m256d hi = _mm256_blendv_pd(ay[k], ax[k], xWider);
        const __m256d lo = _mm256_blendv_pd(ax[k], ay[k], xWider);
        reduced[k] = _mm256_cmp_pd(lo, _mm256_mul_pd(_mm256_set1_pd(kTanPiOver8), hi), _CMP_GT_OQ);
        const __m256d num = _mm256_blendv_pd(lo, _mm256_sub_pd(lo, hi), reduced[k]);
        const __m256d den = _mm256_blendv_pd(hi, _mm256_add_pd(lo, hi), reduced[k]);
        u[k] = _mm256_div_pd(num, den);
        u2[k] = _mm256_mul_pd(u[k], u[k]);
        p[k] = _mm256_set1_pd(kSeries[0]);
    }
    for (int j = 1; j < 13; ++j) {
        const __m256d c = _mm256_set1_pd(kSeries[j]);
        for (int k = 0; k < N; ++k) p[k] = _mm256_fmadd_pd(p[k], u2[k], c);
    }
    for (int k = 0; k < N; ++k) {
        const __m256d atanU = _mm256_add_pd(u[k], _mm256_mul_pd(u[k], _mm256_mul_pd(u2[k], p[k])));
        __m256d r = _mm256_blendv_pd(atanU, _mm256_add_pd(_mm256_set1_pd(kPiOver4), atanU), reduced[k]);
        r = _mm256_blendv_pd(r, _mm256_sub_pd(_mm256_set1_pd(kPiOver2), r), _mm256_cmp_pd(ay[k], ax[k], _CMP_GT_OQ));
        r = _mm256_blendv_pd(r, _mm256_sub_pd(_mm256_set1_pd(kPi), r),
                             _mm256_cmp_pd(x[k], _mm256_setzero_pd(), _CMP_LT_OQ));
        out[k] = _mm256_xor_pd(r, _mm256_and_pd(sign, y[k])); // the sign of y, as signbit(y) ? −r : r
    }
}

} // namespace gyrelle::fast
