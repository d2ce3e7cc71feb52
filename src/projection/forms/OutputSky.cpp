#include "projection/forms/OutputSky.h"

#include "platform/Avx2Region.h"
#include "projection/SphereAngles.h"
#include "projection/filters/FastArcTan.h"

#include <algorithm>

namespace gyrelle {

SkyPoint Normalised(Vec3 g, Vec3 gAlongX, Vec3 gAlongY)
{
    const double n = length(g);
    const Vec3 at = (1 / n) * g;
    // d(g / |g|) = (dg − at (at · dg)) / |g|: the part of dg across the direction.
    auto across = [&](Vec3 d) { return (1 / n) * (d - dot(at, d) * at); };
    return {at, across(gAlongX), across(gAlongY)};
}

Vec3 EquirectDirection(double ox, double oy, SkyGrid grid)
{
    const double l = kPi - ox * (kTwoPi / grid.width), phi = kHalfPi - oy * (kPi / grid.rows);
    return {std::cos(phi) * std::cos(l), std::cos(phi) * std::sin(l), std::sin(phi)};
}

TexturePoint EquirectPosition(Vec3 d, SkyGrid grid)
{
    const double l = std::atan2(d.y, d.x), phi = std::atan2(d.z, std::hypot(d.x, d.y));
    return {wrapOnce((kPi - l) * (grid.width / kTwoPi), grid.width), (kHalfPi - phi) * (grid.rows / kPi)};
}

DirectionMap::DirectionMap(const MappingSetup& setup, SkyGrid texture) : texture_(texture)
{
    // As SamplingMap forms them, so that both put a direction at the same place.
    sinBeta_ = setup.tilt.sinBeta;
    cosBeta_ = setup.tilt.cosBeta;
    const double sigma = double(fmodl(setup.sigma, 2 * 3.14159265358979323846264338327950288L));
    cosTurn_ = -std::cos(sigma);
    sinTurn_ = -std::sin(sigma);
    const long double turns = fmodl(setup.offset / (long double)std::max(setup.geometry.width, 1), 1.0L);
    const double w = texture.width;
    columnOrigin_ = wrapOnce(wrapOnce(w - double(turns * w), w), w);
    columnsPerRadian_ = w / kTwoPi;
    rowsPerRadian_ = texture.rows / kPi;
}

Vec3 DirectionMap::turn(Vec3 c) const
{
    const double h0 = cosTurn_ * c.x - sinTurn_ * c.y, h1 = sinTurn_ * c.x + cosTurn_ * c.y, h2 = c.z;
    return {sinBeta_ * h0 - cosBeta_ * h2, h1, cosBeta_ * h0 + sinBeta_ * h2};
}

Vec3 DirectionMap::textureSky(Vec3 c) const
{
    // Texture column tx = origin − lon W / 2 pi shows longitude
    // pi − 2 pi tx / W = pi − 2 pi origin / W + lon: a turn about the pole.
    const Vec3 v = turn(c);
    const double alpha = kPi - kTwoPi * columnOrigin_ / texture_.width;
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    return {ca * v.x - sa * v.y, sa * v.x + ca * v.y, v.z};
}

TexturePoint DirectionMap::map(Vec3 c) const
{
    Vec3 v = turn(c);
    if (std::fabs(v.x) + std::fabs(v.y) < 1e-300) v.x = 1e-300; // on a texture pole: any longitude
    const double lon = std::atan2(v.y, v.x), lat = std::atan2(v.z, std::hypot(v.x, v.y));
    return {wrapOnce(columnOrigin_ - lon * columnsPerRadian_, texture_.width), (kHalfPi - lat) * rowsPerRadian_};
}

namespace {

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// Four texture vectors v (not of unit length) to texture positions, as map() does.
__attribute__((target("avx2"))) void positionsOfFour(const double* v0, const double* v1, const double* v2,
                                                      double origin, double perColumn, double perRow, double width,
                                                      double* tx, double* ty)
{
    __m256d x = _mm256_loadu_pd(v0);
    const __m256d y = _mm256_loadu_pd(v1), z = _mm256_loadu_pd(v2);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d both = _mm256_add_pd(_mm256_andnot_pd(sign, x), _mm256_andnot_pd(sign, y));
    x = _mm256_blendv_pd(x, _mm256_set1_pd(1e-300), _mm256_cmp_pd(both, _mm256_set1_pd(1e-300), _CMP_LT_OQ));
    const __m256d rho = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)));
    const __m256d longitude = arcTan2(y, x), latitude = arcTan2(z, rho);
    const __m256d w = _mm256_set1_pd(width), zero = _mm256_setzero_pd();
    __m256d c = _mm256_sub_pd(_mm256_set1_pd(origin), _mm256_mul_pd(longitude, _mm256_set1_pd(perColumn)));
    c = _mm256_blendv_pd(c, _mm256_add_pd(c, w), _mm256_cmp_pd(c, zero, _CMP_LT_OQ));
    c = _mm256_blendv_pd(c, _mm256_sub_pd(c, w), _mm256_cmp_pd(c, w, _CMP_GE_OQ));
    const __m256d r = _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(kHalfPi), latitude), _mm256_set1_pd(perRow));
    _mm256_storeu_pd(tx, c);
    _mm256_storeu_pd(ty, r);
}

// Four footprints from their sides' lanes.
GYRELLE_AVX2_BEGIN
void storeFootprints(__m256d ax, __m256d ay, __m256d bx, __m256d by, Footprint* out)
{
    alignas(32) double a0[4], a1[4], b0[4], b1[4];
    _mm256_store_pd(a0, ax);
    _mm256_store_pd(a1, ay);
    _mm256_store_pd(b0, bx);
    _mm256_store_pd(b1, by);
    for (int k = 0; k < 4; ++k) out[k] = {a0[k], a1[k], b0[k], b1[k]};
}
GYRELLE_AVX2_END

// footprintsOfLine's footprints of four directions v (not of unit length):
// the same operations in the same order, lane by lane. (Compiled for AVX2 as
// a whole, so that its lambdas are too.)
GYRELLE_AVX2_BEGIN
void footprintsOfFour(const double* v0, const double* v1, const double* v2, Vec3 dx,
                                                       Vec3 dy, double perColumn, double perRow, double width,
                                                       double rows, Footprint* out)
{
    const __m256d x = _mm256_loadu_pd(v0), y = _mm256_loadu_pd(v1), z = _mm256_loadu_pd(v2);
    const __m256d n2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)), _mm256_mul_pd(z, z));
    const __m256d rho2 = _mm256_max_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)),
                                       _mm256_mul_pd(_mm256_set1_pd(1e-30), n2));
    const __m256d latScale = _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(n2, _mm256_sqrt_pd(rho2)));
    auto along = [&](Vec3 d, __m256d& tx, __m256d& ty) {
        const __m256d dX = _mm256_set1_pd(d.x), dY = _mm256_set1_pd(d.y), dZ = _mm256_set1_pd(d.z);
        const __m256d lon = _mm256_sub_pd(_mm256_mul_pd(x, dY), _mm256_mul_pd(y, dX));
        tx = _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(-perColumn), lon), rho2);
        const __m256d vd = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, dX), _mm256_mul_pd(y, dY)), _mm256_mul_pd(z, dZ));
        const __m256d lat = _mm256_sub_pd(_mm256_mul_pd(dZ, n2), _mm256_mul_pd(z, vd));
        ty = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(-perRow), lat), latScale);
        tx = _mm256_min_pd(_mm256_max_pd(tx, _mm256_set1_pd(-width)), _mm256_set1_pd(width));
        ty = _mm256_min_pd(_mm256_max_pd(ty, _mm256_set1_pd(-rows)), _mm256_set1_pd(rows));
    };
    __m256d ax, ay, bx, by;
    along(dx, ax, ay);
    along(dy, bx, by);
    storeFootprints(ax, ay, bx, by, out);
}
GYRELLE_AVX2_END

// footprint() of four points, lane by lane with the same operations in the
// same order. `turn` holds cos and sin of the turn about the pole, then
// sin and cos of the tilt; `scale` the columns and rows per radian, `limit`
// the texture's width and rows.
GYRELLE_AVX2_BEGIN
void footprintsOfPoints(const SkyPoint* points, const double turn[4], const double scale[2], const double limit[2],
                        Footprint* out)
{
    // The three vectors of each point, each component as four lanes.
    auto lanes = [&](Vec3 SkyPoint::* member, __m256d& x, __m256d& y, __m256d& z) {
        const Vec3 &a = points[0].*member, &b = points[1].*member, &c = points[2].*member, &d = points[3].*member;
        x = _mm256_setr_pd(a.x, b.x, c.x, d.x);
        y = _mm256_setr_pd(a.y, b.y, c.y, d.y);
        z = _mm256_setr_pd(a.z, b.z, c.z, d.z);
    };
    const __m256d cosTurn = _mm256_set1_pd(turn[0]), sinTurn = _mm256_set1_pd(turn[1]);
    const __m256d sinBeta = _mm256_set1_pd(turn[2]), cosBeta = _mm256_set1_pd(turn[3]);
    auto turned = [&](Vec3 SkyPoint::* member, __m256d& x, __m256d& y, __m256d& z) {
        __m256d cx, cy, cz;
        lanes(member, cx, cy, cz);
        const __m256d h0 = _mm256_sub_pd(_mm256_mul_pd(cosTurn, cx), _mm256_mul_pd(sinTurn, cy));
        y = _mm256_add_pd(_mm256_mul_pd(sinTurn, cx), _mm256_mul_pd(cosTurn, cy));
        x = _mm256_sub_pd(_mm256_mul_pd(sinBeta, h0), _mm256_mul_pd(cosBeta, cz));
        z = _mm256_add_pd(_mm256_mul_pd(cosBeta, h0), _mm256_mul_pd(sinBeta, cz));
    };
    __m256d vx, vy, vz;
    turned(&SkyPoint::at, vx, vy, vz);
    const __m256d rho2 = _mm256_max_pd(_mm256_add_pd(_mm256_mul_pd(vx, vx), _mm256_mul_pd(vy, vy)), _mm256_set1_pd(1e-30));
    const __m256d rho = _mm256_sqrt_pd(rho2);
    auto along = [&](Vec3 SkyPoint::* member, __m256d& tx, __m256d& ty) {
        __m256d dx, dy, dz;
        turned(member, dx, dy, dz);
        const __m256d lon = _mm256_sub_pd(_mm256_mul_pd(vx, dy), _mm256_mul_pd(vy, dx));
        tx = _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(-scale[0]), lon), rho2);
        ty = _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(-scale[1]), dz), rho);
        tx = _mm256_min_pd(_mm256_max_pd(tx, _mm256_set1_pd(-limit[0])), _mm256_set1_pd(limit[0]));
        ty = _mm256_min_pd(_mm256_max_pd(ty, _mm256_set1_pd(-limit[1])), _mm256_set1_pd(limit[1]));
    };
    __m256d ax, ay, bx, by;
    along(&SkyPoint::alongX, ax, ay);
    along(&SkyPoint::alongY, bx, by);
    storeFootprints(ax, ay, bx, by, out);
}
GYRELLE_AVX2_END

} // namespace

void DirectionMap::footprints(const SkyPoint* points, int32_t count, Footprint* out) const
{
    const double turnTerms[4] = {cosTurn_, sinTurn_, sinBeta_, cosBeta_};
    const double scale[2] = {columnsPerRadian_, rowsPerRadian_};
    const double limit[2] = {double(texture_.width), double(texture_.rows)};
    int32_t i = 0;
    if (kHaveAvx2)
        for (; i + 4 <= count; i += 4) footprintsOfPoints(points + i, turnTerms, scale, limit, out + i);
    for (; i < count; ++i) footprint(points[i], out[i]);
}

namespace {

// Points i … i + 3 of the line start + k step, a coordinate to an array.
void fourAlongLine(Vec3 start, Vec3 step, int32_t i, double (&x)[4], double (&y)[4], double (&z)[4])
{
    for (int k = 0; k < 4; ++k) {
        x[k] = start.x + (i + k) * step.x;
        y[k] = start.y + (i + k) * step.y;
        z[k] = start.z + (i + k) * step.z;
    }
}

} // namespace

void DirectionMap::mapLine(Vec3 start, Vec3 step, int32_t count, double* tx, double* ty) const
{
    const Vec3 v = turn(start), dv = turn(step);
    int32_t i = 0;
    if (kHaveAvx2)
        for (; i + 4 <= count; i += 4) {
            double x[4], y[4], z[4];
            fourAlongLine(v, dv, i, x, y, z);
            positionsOfFour(x, y, z, columnOrigin_, columnsPerRadian_, rowsPerRadian_, texture_.width, tx + i, ty + i);
        }
    for (; i < count; ++i) {
        Vec3 d = v + double(i) * dv;
        if (std::fabs(d.x) + std::fabs(d.y) < 1e-300) d.x = 1e-300;
        const double lon = std::atan2(d.y, d.x), lat = std::atan2(d.z, std::hypot(d.x, d.y));
        tx[i] = wrapOnce(columnOrigin_ - lon * columnsPerRadian_, texture_.width);
        ty[i] = (kHalfPi - lat) * rowsPerRadian_;
    }
}

void DirectionMap::footprintsOfLine(Vec3 start, Vec3 step, Vec3 down, int32_t count, Footprint* out) const
{
    // footprint() on g / |g| for g = start + i step, with g's own derivatives
    // step and down: the part of a derivative along g moves neither the
    // longitude nor, once the |g|² below is taken out, the latitude, so no
    // direction needs normalising. For g = V turned and a derivative D:
    //   d lon = (Vx Dy − Vy Dx) / (Vx² + Vy²),
    //   d lat = (Dz |V|² − Vz (V · D)) / (|V|² √(Vx² + Vy²)).
    const Vec3 v0 = turn(start), dx = turn(step), dy = turn(down);
    const double w = texture_.width, r = texture_.rows;
    int32_t i = 0;
    if (kHaveAvx2)
        for (; i + 4 <= count; i += 4) {
            double x[4], y[4], z[4];
            fourAlongLine(v0, dx, i, x, y, z);
            footprintsOfFour(x, y, z, dx, dy, columnsPerRadian_, rowsPerRadian_, w, r, out + i);
        }
    for (; i < count; ++i) {
        const Vec3 v = v0 + double(i) * dx;
        const double n2 = dot(v, v);
        const double rho2 = std::max(v.x * v.x + v.y * v.y, 1e-30 * n2);
        const double latScale = 1 / (n2 * std::sqrt(rho2));
        auto along = [&](Vec3 d, double& tx, double& ty) {
            tx = -columnsPerRadian_ * (v.x * d.y - v.y * d.x) / rho2;
            ty = -rowsPerRadian_ * (d.z * n2 - v.z * dot(v, d)) * latScale;
        };
        Footprint& f = out[i];
        along(dx, f.ax, f.ay);
        along(dy, f.bx, f.by);
        f.ax = std::clamp(f.ax, -w, w);
        f.bx = std::clamp(f.bx, -w, w);
        f.ay = std::clamp(f.ay, -r, r);
        f.by = std::clamp(f.by, -r, r);
    }
}

void DirectionMap::mapDirections(const Vec3* directions, int32_t count, double* tx, double* ty) const
{
    int32_t i = 0;
    if (kHaveAvx2)
        for (; i + 4 <= count; i += 4) {
            double x[4], y[4], z[4];
            for (int k = 0; k < 4; ++k) {
                const Vec3 v = turn(directions[i + k]);
                x[k] = v.x;
                y[k] = v.y;
                z[k] = v.z;
            }
            positionsOfFour(x, y, z, columnOrigin_, columnsPerRadian_, rowsPerRadian_, texture_.width, tx + i, ty + i);
        }
    for (; i < count; ++i) {
        const TexturePoint t = map(directions[i]);
        tx[i] = t.x;
        ty[i] = t.y;
    }
}

TexturePoint DirectionMap::map(const SkyPoint& p, Footprint& f) const
{
    footprint(p, f);
    return map(p.at);
}

void DirectionMap::footprint(const SkyPoint& p, Footprint& f) const
{
    const Vec3 v = turn(p.at), dx = turn(p.alongX), dy = turn(p.alongY);
    const double rho2 = std::max(v.x * v.x + v.y * v.y, 1e-30), rho = std::sqrt(rho2);
    // d lon = (v0 dv1 − v1 dv0) / rho², d lat = dv2 / rho (dv across v);
    // texture x falls by W / 2 pi per radian of longitude, y by R / pi per
    // radian of latitude.
    auto along = [&](Vec3 d, double& tx, double& ty) {
        tx = -columnsPerRadian_ * (v.x * d.y - v.y * d.x) / rho2;
        ty = -rowsPerRadian_ * d.z / rho;
    };
    along(dx, f.ax, f.ay);
    along(dy, f.bx, f.by);
    // Never more than the whole texture, as on a texture pole.
    const double w = texture_.width, r = texture_.rows;
    f.ax = std::clamp(f.ax, -w, w);
    f.bx = std::clamp(f.bx, -w, w);
    f.ay = std::clamp(f.ay, -r, r);
    f.by = std::clamp(f.by, -r, r);
}

} // namespace gyrelle
