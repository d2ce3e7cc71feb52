/*
 * Converts image points to unit direction vectors and back, for the texture and the reference, and
 * measures angles between directions. Every conversion branches on size.grid. Each ...Direction
 * function and its ...PointOf partner use the same formulas solved the other way, so a change to
 * one needs the matching change to the other. Points come back unchanged only up to whole turns,
 * since the inverse functions fold the angle into one turn.
 */
#include "calibration/SkyDirection.h"

#include <cmath>
#include <numbers>

namespace gyrelle {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

Direction fromAngles(long double latitude, long double longitude)
{
    // Past a pole the cosine is negative, which flips x and y onto the opposite meridian.
    const long double c = cosl(latitude);
    return {c * cosl(longitude), c * sinl(longitude), sinl(latitude)};
}

} // namespace

Direction textureDirection(const SkySize& size, PixelPoint p)
{
    // The divisors are the truncated sizes on purpose: for W = 10, H = 5 and Q = 2, so Y = 0 lies
    // at latitude 72 degrees, not 90.
    if (size.grid == ReferenceGrid::PixelCorner) {
        const long double longitude = kPi * (size.width - p.x) / size.height;
        const long double latitude = kPi * (size.quarter - p.y) / size.height;
        return fromAngles(latitude, longitude);
    }
    const long double longitude = 2 * kPi * (size.width - p.x) / size.width;
    const long double latitude = kPi / 2 - kPi * p.y / size.height;
    return fromAngles(latitude, longitude);
}

Direction referenceDirection(const SkySize& size, PixelPoint p)
{
    if (size.grid == ReferenceGrid::PixelCorner) {
        const long double x = p.x - 0.5L;
        const long double y = p.y - 0.5L;
        const long double hourAngle = -2 * kPi * x / size.width;
        const long double latitude = (kPi / 2) * (size.quarter - y) / size.quarter;
        return fromAngles(latitude, hourAngle);
    }
    const long double hourAngle = -2 * kPi * p.x / size.width;
    const long double latitude = kPi / 2 - kPi * p.y / size.height;
    return fromAngles(latitude, hourAngle);
}

PixelPoint texturePointOf(const SkySize& size, const Direction& d)
{
    // atan2 with hypot keeps its precision near the poles, where an arcsine of z would lose it.
    const long double latitude = atan2l(d.z, hypotl(d.x, d.y));
    long double longitude = atan2l(d.y, d.x);
    // atan2 gives −pi to pi; the shift to 0 to 2 pi keeps X in range. Longitude 0 lands on X = W,
    // not on 0.
    if (longitude < 0)
        longitude += 2 * kPi;
    if (size.grid == ReferenceGrid::PixelCorner) {
        const long double columnSum = size.height * longitude / kPi;
        return {size.width - columnSum, size.quarter - size.height * latitude / kPi};
    }
    return {size.width - size.width * longitude / (2 * kPi), (kPi / 2 - latitude) * size.height / kPi};
}

PixelPoint referencePointOf(const SkySize& size, const Direction& d)
{
    const long double latitude = atan2l(d.z, hypotl(d.x, d.y));
    // Longitude +90 degrees gives −0.25, then 0.75 after the wrap: column 3W/4.
    long double turn = -atan2l(d.y, d.x) / (2 * kPi); // of the hour angle −2 pi x / W
    if (turn < 0)
        turn += 1;
    if (size.grid == ReferenceGrid::PixelCorner)
        return {turn * size.width + 0.5L, size.quarter - latitude / (kPi / 2) * size.quarter + 0.5L};
    // A turn a hair below 1 can round up to a whole turn: that is column 0.
    const long double x = turn * size.width;
    return {x < size.width ? x : 0, (kPi / 2 - latitude) * size.height / kPi};
}

long double dot(const Direction& a, const Direction& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

long double crossLength(const Direction& a, const Direction& b)
{
    const long double x = a.y * b.z - a.z * b.y;
    const long double y = a.z * b.x - a.x * b.z;
    const long double z = a.x * b.y - a.y * b.x;
    return sqrtl(x * x + y * y + z * z);
}

long double angleBetween(const Direction& a, const Direction& b)
{
    // Taking both sine and cosine avoids the arccosine, which is inaccurate near 0 and pi.
    return atan2l(crossLength(a, b), dot(a, b));
}

long double equatorPixels(const SkySize& size, long double radians)
{
    // With W = 3600, one degree is 10 pixels.
    return radians * size.width / (2 * kPi);
}

} // namespace gyrelle
