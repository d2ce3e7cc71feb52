#include "projection/filters/SamplingMap.h"

#include "platform/Avx2Region.h"
#include "projection/SphereAngles.h"
#include "projection/filters/FastArcTan.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace gyrelle {

// The rotation, as a turn of the direction vector. For an output position of
// hour angle lambda and declination phi, the exact mapping's
//   d = sinBeta cos lambda − tan phi cosBeta,  lon′ = atan2(sin lambda, d),
//   z = cos phi cosBeta cos lambda + sin phi sinBeta,  lat′ = asin z
// are the angles of the vector
//   (sinBeta cos phi cos lambda − cosBeta sin phi,  cos phi sin lambda,  z)
// (d and sin lambda scaled by cos phi > 0, which leaves the angle alone), so
// lon′ = atan2(v1, v0) and lat′ = atan2(v2, |(v0, v1)|): no tangent, no
// arc sine, nothing that fails near a pole, and the derivatives come from
// the same vector.
SamplingMap::SamplingMap(const MappingSetup& setup, SkyGrid texture, SkyGrid output)
    : texture_(texture), output_(output)
{
    sinBeta_ = setup.tilt.sinBeta;
    cosBeta_ = setup.tilt.cosBeta;
    sigma_ = double(fmodl(setup.sigma, 2 * 3.14159265358979323846264338327950288L));
    // The offset C counts columns of the setup's width; the turn it stands
    // for is the same on a texture of any width.
    const long double turns = fmodl(setup.offset / (long double)std::max(setup.geometry.width, 1), 1.0L);
    const double w = texture.width;
    columnOrigin_ = wrapOnce(wrapOnce(w - double(turns * w), w), w);
    columnsPerRadian_ = w / kTwoPi;
    rowsPerRadian_ = texture.rows / kPi;
    cosLambda_.resize(size_t(std::max(output.width, 0)));
    sinLambda_.resize(cosLambda_.size());
    for (int32_t x = 0; x < output.width; ++x) {
        const double lambda = sigma_ - (x + 0.5) * (kTwoPi / output.width);
        cosLambda_[size_t(x)] = std::cos(lambda);
        sinLambda_[size_t(x)] = std::sin(lambda);
    }
}

TexturePoint SamplingMap::fromTerms(double cosLambda, double sinLambda, double cosPhi, double sinPhi) const
{
    double v0 = sinBeta_ * cosPhi * cosLambda - cosBeta_ * sinPhi;
    const double v1 = cosPhi * sinLambda;
    const double v2 = cosBeta_ * cosPhi * cosLambda + sinBeta_ * sinPhi;
    if (std::fabs(v0) + std::fabs(v1) < 1e-300) v0 = 1e-300; // exactly on a texture pole: any longitude
    const double lon = std::atan2(v1, v0);
    const double lat = std::atan2(v2, std::hypot(v0, v1));
    return {wrapOnce(columnOrigin_ - lon * columnsPerRadian_, texture_.width),
            (kHalfPi - lat) * rowsPerRadian_};
}

Footprint SamplingMap::footprintFromTerms(double cosLambda, double sinLambda, double cosPhi,
                                          double sinPhi) const
{
    const double sb = sinBeta_, cb = cosBeta_;
    const double v0 = sb * cosPhi * cosLambda - cb * sinPhi;
    const double v1 = cosPhi * sinLambda;
    // The vector's derivatives along the hour angle and along the declination.
    const double l0 = -sb * cosPhi * sinLambda, l1 = cosPhi * cosLambda, l2 = -cb * cosPhi * sinLambda;
    const double p0 = -sb * sinPhi * cosLambda - cb * cosPhi, p1 = -sinPhi * sinLambda,
                 p2 = -cb * sinPhi * cosLambda + sb * cosPhi;
    const double rho2 = std::max(v0 * v0 + v1 * v1, 1e-30);
    const double rho = std::sqrt(rho2);
    // d lon′ = (v0 dv1 − v1 dv0) / rho², d lat′ = dv2 / rho (v2 = sin lat′, rho = cos lat′).
    const double lonL = (v0 * l1 - v1 * l0) / rho2, latL = l2 / rho;
    const double lonP = (v0 * p1 - v1 * p0) / rho2, latP = p2 / rho;
    // Output x turns the hour angle by −2 pi / W_out, output y the declination
    // by −pi / R_out; texture x falls by W / 2 pi per radian of lon′, texture y
    // by R / pi per radian of lat′.
    const double w = texture_.width, r = texture_.rows;
    const double alongX = kTwoPi / output_.width, alongY = kPi / output_.rows;
    Footprint f{columnsPerRadian_ * lonL * alongX, rowsPerRadian_ * latL * alongX,
                columnsPerRadian_ * lonP * alongY, rowsPerRadian_ * latP * alongY};
    // On a texture pole the footprint would grow without bound; it never
    // needs to cover more than the whole texture.
    f.ax = std::clamp(f.ax, -w, w);
    f.bx = std::clamp(f.bx, -w, w);
    f.ay = std::clamp(f.ay, -r, r);
    f.by = std::clamp(f.by, -r, r);
    return f;
}

TexturePoint SamplingMap::map(double ox, double oy) const
{
    const double lambda = sigma_ - ox * (kTwoPi / output_.width);
    const double phi = kHalfPi - oy * (kPi / output_.rows);
    return fromTerms(std::cos(lambda), std::sin(lambda), std::cos(phi), std::sin(phi));
}

Footprint SamplingMap::footprint(double ox, double oy) const
{
    const double lambda = sigma_ - ox * (kTwoPi / output_.width);
    const double phi = kHalfPi - oy * (kPi / output_.rows);
    return footprintFromTerms(std::cos(lambda), std::sin(lambda), std::cos(phi), std::sin(phi));
}

namespace {

// Four columns at once: the same vector as fromTerms, the arc tangents by
// arcTan2 above.
__attribute__((target("avx2"))) void mapFourColumns(const double* cosLambda, const double* sinLambda,
                                                     double cosPhi, double sinPhi, double sinBeta,
                                                     double cosBeta, double origin, double perColumn,
                                                     double perRow, double width, double* tx, double* ty)
{
    const __m256d cl = _mm256_loadu_pd(cosLambda), sl = _mm256_loadu_pd(sinLambda);
    const __m256d a = _mm256_set1_pd(sinBeta * cosPhi), b = _mm256_set1_pd(cosBeta * sinPhi);
    const __m256d c = _mm256_set1_pd(cosBeta * cosPhi), d = _mm256_set1_pd(sinBeta * sinPhi);
    __m256d v0 = _mm256_sub_pd(_mm256_mul_pd(a, cl), b);
    const __m256d v1 = _mm256_mul_pd(_mm256_set1_pd(cosPhi), sl);
    const __m256d v2 = _mm256_add_pd(_mm256_mul_pd(c, cl), d);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d both = _mm256_add_pd(_mm256_andnot_pd(sign, v0), _mm256_andnot_pd(sign, v1));
    v0 = _mm256_blendv_pd(v0, _mm256_set1_pd(1e-300), _mm256_cmp_pd(both, _mm256_set1_pd(1e-300), _CMP_LT_OQ));
    const __m256d rho = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(v0, v0), _mm256_mul_pd(v1, v1)));
    const __m256d longitude = arcTan2(v1, v0), latitude = arcTan2(v2, rho);
    const __m256d w = _mm256_set1_pd(width), zero = _mm256_setzero_pd();
    __m256d x = _mm256_sub_pd(_mm256_set1_pd(origin), _mm256_mul_pd(longitude, _mm256_set1_pd(perColumn)));
    x = _mm256_blendv_pd(x, _mm256_add_pd(x, w), _mm256_cmp_pd(x, zero, _CMP_LT_OQ));
    x = _mm256_blendv_pd(x, _mm256_sub_pd(x, w), _mm256_cmp_pd(x, w, _CMP_GE_OQ));
    const __m256d y = _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(kHalfPi), latitude), _mm256_set1_pd(perRow));
    _mm256_storeu_pd(tx, x);
    _mm256_storeu_pd(ty, y);
}

// The footprints of four columns: footprintFromTerms lane by lane, with the
// same operations in the same order. (Compiled for AVX2 as a whole, so that
// its small helpers are too.)
GYRELLE_AVX2_BEGIN
inline __m256d mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
inline __m256d sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
inline __m256d clamp(__m256d v, double bound)
{
    return _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(-bound)), _mm256_set1_pd(bound));
}

void footprintsOfFourColumns(const double* cosLambda, const double* sinLambda, double cosPhi, double sinPhi,
                             double sb, double cb, const double scale[4], const double limit[2], Footprint* out)
{
    const __m256d cl = _mm256_loadu_pd(cosLambda), sl = _mm256_loadu_pd(sinLambda);
    const __m256d cp = _mm256_set1_pd(cosPhi), sp = _mm256_set1_pd(sinPhi);
    const __m256d vsb = _mm256_set1_pd(sb), vcb = _mm256_set1_pd(cb);
    const __m256d v0 = sub(mul(mul(vsb, cp), cl), mul(vcb, sp));
    const __m256d v1 = mul(cp, sl);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d l0 = mul(mul(sub(zero, vsb), cp), sl), l1 = mul(cp, cl), l2 = mul(mul(sub(zero, vcb), cp), sl);
    const __m256d p0 = sub(mul(mul(sub(zero, vsb), sp), cl), mul(vcb, cp)), p1 = mul(sub(zero, sp), sl);
    const __m256d p2 = _mm256_add_pd(mul(mul(sub(zero, vcb), sp), cl), mul(vsb, cp));
    const __m256d rho2 = _mm256_max_pd(_mm256_add_pd(mul(v0, v0), mul(v1, v1)), _mm256_set1_pd(1e-30));
    const __m256d rho = _mm256_sqrt_pd(rho2);
    const __m256d lonL = _mm256_div_pd(sub(mul(v0, l1), mul(v1, l0)), rho2), latL = _mm256_div_pd(l2, rho);
    const __m256d lonP = _mm256_div_pd(sub(mul(v0, p1), mul(v1, p0)), rho2), latP = _mm256_div_pd(p2, rho);
    alignas(32) double ax[4], ay[4], bx[4], by[4];
    _mm256_store_pd(ax, clamp(mul(mul(_mm256_set1_pd(scale[0]), lonL), _mm256_set1_pd(scale[2])), limit[0]));
    _mm256_store_pd(ay, clamp(mul(mul(_mm256_set1_pd(scale[1]), latL), _mm256_set1_pd(scale[2])), limit[1]));
    _mm256_store_pd(bx, clamp(mul(mul(_mm256_set1_pd(scale[0]), lonP), _mm256_set1_pd(scale[3])), limit[0]));
    _mm256_store_pd(by, clamp(mul(mul(_mm256_set1_pd(scale[1]), latP), _mm256_set1_pd(scale[3])), limit[1]));
    for (int k = 0; k < 4; ++k) out[k] = {ax[k], ay[k], bx[k], by[k]};
}
GYRELLE_AVX2_END

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

} // namespace

void SamplingMap::mapColumns(int32_t y, int32_t x0, int32_t count, double* tx, double* ty,
                             Footprint* footprints) const
{
    const double phi = kHalfPi - (y + 0.5) * (kPi / output_.rows);
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double* cosLambda = cosLambda_.data() + x0;
    const double* sinLambda = sinLambda_.data() + x0;
    int32_t i = 0;
    if (kHaveAvx2)
        for (; i + 4 <= count; i += 4)
            mapFourColumns(cosLambda + i, sinLambda + i, cosPhi, sinPhi, sinBeta_, cosBeta_, columnOrigin_,
                           columnsPerRadian_, rowsPerRadian_, texture_.width, tx + i, ty + i);
    for (; i < count; ++i) {
        const TexturePoint p = fromTerms(cosLambda[i], sinLambda[i], cosPhi, sinPhi);
        tx[i] = p.x;
        ty[i] = p.y;
    }
    if (!footprints) return;
    const double scale[4] = {columnsPerRadian_, rowsPerRadian_, kTwoPi / output_.width, kPi / output_.rows};
    const double limit[2] = {double(texture_.width), double(texture_.rows)};
    i = 0;
    if (kHaveAvx2)
        for (; i + 4 <= count; i += 4)
            footprintsOfFourColumns(cosLambda + i, sinLambda + i, cosPhi, sinPhi, sinBeta_, cosBeta_, scale, limit,
                                    footprints + i);
    for (; i < count; ++i) footprints[i] = footprintFromTerms(cosLambda[i], sinLambda[i], cosPhi, sinPhi);
}

} // namespace gyrelle
