#pragma once
// A rotation of the sphere as a matrix, and the window's three angles.
//
// The mapping turns an output direction into a texture direction in three
// steps: the scroll sigma about the output's polar axis (it adds to the hour
// angle), the tilt, which carries the output's pole to texture latitude beta
// (a turn by beta − 90° about the second axis), and the longitude, a turn by
// Lambda about the texture's polar axis: the longitude itself on the centre
// grid (as the filters turn), piX × C / H on the corner grid, C = W ×
// longitude / 360 being the exact mapping's column offset (the same turn
// unless W is odd). So
//
//   texture direction = Rz(Lambda) · Ry(beta − 90°) · Rz(sigma) · reference direction,
//
// a z-y-z decomposition with the middle angle in −180° … 0°, which is why every
// rotation has angles with the latitude in −90 … 90.
#include "calibration/SkyDirection.h"

namespace gyrelle {

// Carries reference directions onto texture directions: t = m · r.
struct Rotation {
    long double m[3][3];
};

Direction apply(const Rotation& rotation, const Direction& d);

// The rotation back: texture directions onto reference directions.
Rotation inverse(const Rotation& rotation);

// In degrees, as "Project" reads them.
struct RotationAngles {
    long double latitude;
    long double longitude;
    long double scroll;
};

Rotation rotationOfAngles(const SkySize& size, const RotationAngles& angles);

// The angles of a rotation: latitude in −90 … 90, longitude and scroll in
// 0 … 360 (360 excluded). Where the latitude is ±90 only the sum (or the
// difference) of longitude and scroll matters; the scroll is then 0. Each
// angle is taken from the entries that fix it best, so the angles reproduce
// the matrix to the precision of its entries even a hair from the poles.
RotationAngles anglesOfRotation(const SkySize& size, const Rotation& rotation);

// The angle in radians of the rotation that takes one rotation to the other:
// the largest distance on the sphere between where they put a direction.
long double rotationDistance(const Rotation& a, const Rotation& b);

} // namespace gyrelle
