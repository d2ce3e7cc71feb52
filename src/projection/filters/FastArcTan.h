#pragma once
// Arc tangents four at a time, for the mappings that turn directions into
// texture positions (SamplingMap.cpp, projection/forms/OutputSky.cpp).
#include <immintrin.h>

namespace gyrelle {

// atan2 on four lanes, within 2.4e-10 rad (a three-millionth of a pixel on
// a texture 8192 wide; the filters need no more): the argument brought into
// |u| ≤ tan(pi/8) as FastAngles.h does, then a least-squares polynomial of
// degree 5 in u² for atan(u) / u, fitted on Chebyshev nodes of [0, tan²(pi/8)].
__attribute__((target("avx2"))) inline __m256d arcTan2(__m256d y, __m256d x)
{
    constexpr double kCoefficients[6] = {-0x1.ee40287c33d7cp-5, 0x1.b1106b256901cp-4, -0x1.23a28e0ce9443p-3,
                                         0x1.999038ba7ea87p-3,  -0x1.555543ffc014cp-2, 0x1.fffffffac8166p-1};
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d ax = _mm256_andnot_pd(sign, x), ay = _mm256_andnot_pd(sign, y);
    const __m256d xWider = _mm256_cmp_pd(ax, ay, _CMP_GT_OQ);
    const __m256d hi = _mm256_blendv_pd(ay, ax, xWider), lo = _mm256_blendv_pd(ax, ay, xWider);
    const __m256d reduced = _mm256_cmp_pd(lo, _mm256_mul_pd(_mm256_set1_pd(0.41421356237309503), hi), _CMP_GT_OQ);
    const __m256d num = _mm256_blendv_pd(lo, _mm256_sub_pd(lo, hi), reduced);
    const __m256d den = _mm256_blendv_pd(hi, _mm256_add_pd(lo, hi), reduced);
    const __m256d u = _mm256_div_pd(num, den), u2 = _mm256_mul_pd(u, u);
    __m256d p = _mm256_set1_pd(kCoefficients[0]);
    for (int k = 1; k < 6; ++k) p = _mm256_add_pd(_mm256_mul_pd(p, u2), _mm256_set1_pd(kCoefficients[k]));
    __m256d r = _mm256_mul_pd(u, p);
    r = _mm256_blendv_pd(r, _mm256_add_pd(_mm256_set1_pd(0.78539816339744831), r), reduced);
    r = _mm256_blendv_pd(r, _mm256_sub_pd(_mm256_set1_pd(1.5707963267948966), r), _mm256_cmp_pd(ay, ax, _CMP_GT_OQ));
    r = _mm256_blendv_pd(r, _mm256_sub_pd(_mm256_set1_pd(3.141592653589793), r), _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LT_OQ));
    return _mm256_xor_pd(r, _mm256_and_pd(sign, y));
}

} // namespace gyrelle
