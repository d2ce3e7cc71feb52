#include "projection/forms/OutputSky.h"

#include <algorithm>

namespace gyrelle {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

inline double wrapOnce(double x, double w)
{
    x = x < 0 ? x + w : x;
    return x >= w ? x - w : x;
}

} // namespace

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

TexturePoint DirectionMap::map(const SkyPoint& p, Footprint& f) const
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
    return map(p.at);
}

} // namespace gyrelle
