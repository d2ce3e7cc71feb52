#include "calibration/FrameRotation.h"

#include <cmath>
#include <numbers>

namespace gyrelle {

namespace {

constexpr long double kDegree = std::numbers::pi_v<long double> / 180;

struct Vector {
    long double x, y, z;
};

Vector unitAt(long double longitudeDegrees, long double latitudeDegrees)
{
    const long double lon = longitudeDegrees * kDegree, lat = latitudeDegrees * kDegree;
    return {cosl(lat) * cosl(lon), cosl(lat) * sinl(lon), sinl(lat)};
}

Vector cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector scaled(const Vector& v, long double s) { return {v.x * s, v.y * s, v.z * s}; }
Vector sum(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

Vector normalised(const Vector& v)
{
    const long double length = sqrtl(v.x * v.x + v.y * v.y + v.z * v.z);
    return scaled(v, 1 / length);
}

// The rotation whose columns are a frame's axes in the outer coordinates:
// it carries coordinates in the frame onto the outer ones.
Rotation ofAxes(const Vector& x, const Vector& y, const Vector& z)
{
    return {{{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}}};
}

Rotation product(const Rotation& a, const Rotation& b)
{
    Rotation r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

// Galactic axes in equatorial coordinates. The pole is given; the north
// celestial pole, projected onto the galactic plane, lies at longitude
// theta, which fixes the longitudes' origin.
Rotation equatorialOfGalactic()
{
    constexpr long double kPoleRa = 192.85948L, kPoleDec = 27.12825L, kCelestialPoleLongitude = 122.93192L;
    const Vector z = unitAt(kPoleRa, kPoleDec);
    const Vector north{0, 0, 1};
    // n: unit vector at galactic longitude theta in the plane; m: at theta + 90°.
    const Vector n = normalised(sum(north, scaled(z, -z.z)));
    const Vector m = cross(z, n);
    const long double c = cosl(kCelestialPoleLongitude * kDegree), s = sinl(kCelestialPoleLongitude * kDegree);
    const Vector x = sum(scaled(n, c), scaled(m, -s));
    const Vector y = sum(scaled(n, s), scaled(m, c));
    return ofAxes(x, y, z);
}

// Ecliptic axes in equatorial coordinates: a turn by the obliquity about the
// equinox's direction, which both frames share as their x axis.
Rotation equatorialOfEcliptic()
{
    constexpr long double kObliquityArcseconds = 84381.406L;
    const long double e = kObliquityArcseconds / 3600 * kDegree;
    const long double c = cosl(e), s = sinl(e);
    return ofAxes({1, 0, 0}, {0, c, s}, {0, -s, c});
}

// Supergalactic axes in galactic coordinates.
Rotation galacticOfSupergalactic()
{
    const Vector z = unitAt(47.37L, 6.32L);
    const Vector x = unitAt(137.37L, 0);
    return ofAxes(x, cross(z, x), z);
}

} // namespace

Rotation equatorialOfFrame(SkyFrame frame)
{
    switch (frame) {
    case SkyFrame::Equatorial: return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    case SkyFrame::Galactic: return equatorialOfGalactic();
    case SkyFrame::Ecliptic: return equatorialOfEcliptic();
    case SkyFrame::Supergalactic: return product(equatorialOfGalactic(), galacticOfSupergalactic());
    }
    return {};
}

Rotation frameRotation(SkyFrame from, SkyFrame to)
{
    return product(inverse(equatorialOfFrame(from)), equatorialOfFrame(to));
}

Rotation mapRotation(SkyFrame from, SkyFrame to)
{
    // A half turn about the pole on both sides: it changes the sign of the
    // entries that mix the pole with the equator's plane.
    Rotation r = frameRotation(from, to);
    for (int i = 0; i < 2; ++i) {
        r.m[i][2] = -r.m[i][2];
        r.m[2][i] = -r.m[2][i];
    }
    return r;
}

RotationAngles frameAngles(SkyFrame from, SkyFrame to)
{
    return anglesOfRotation(skySize(4), mapRotation(from, to));
}

} // namespace gyrelle
