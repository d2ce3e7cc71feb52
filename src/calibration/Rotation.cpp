#include "calibration/Rotation.h"

#include <cmath>
#include <numbers>

namespace gyrelle {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr long double kDegree = kPi / 180;

Rotation product(const Rotation& a, const Rotation& b)
{
    Rotation r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

Rotation aboutZ(long double angle)
{
    const long double c = cosl(angle), s = sinl(angle);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

Rotation aboutY(long double angle)
{
    const long double c = cosl(angle), s = sinl(angle);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

// The longitude turn in radians for a longitude in degrees. On the corner
// grid, the column offset W × longitude / 360 read at the mapping's H / piX
// columns per radian (which differs from the degrees themselves for an odd
// W); on the centre grid the degrees themselves, as the filters turn.
long double longitudeTurn(const SkySize& size, long double degrees)
{
    if (size.grid == ReferenceGrid::PixelCentre)
        return degrees * kDegree;
    return kPi * (size.width * degrees / 360) / size.height;
}

long double degreesOfLongitudeTurn(const SkySize& size, long double radians)
{
    if (size.grid == ReferenceGrid::PixelCentre)
        return radians / kDegree;
    return radians * size.height / kPi * 360 / size.width;
}

long double fullTurns(long double degrees)
{
    long double d = fmodl(degrees, 360.0L);
    if (d < 0)
        d += 360;
    if (d >= 360) // a hair below 0 moved up by 360 rounds to 360
        d = 0;
    return d;
}

} // namespace

Direction apply(const Rotation& r, const Direction& d)
{
    return {r.m[0][0] * d.x + r.m[0][1] * d.y + r.m[0][2] * d.z,
            r.m[1][0] * d.x + r.m[1][1] * d.y + r.m[1][2] * d.z,
            r.m[2][0] * d.x + r.m[2][1] * d.y + r.m[2][2] * d.z};
}

Rotation inverse(const Rotation& r)
{
    Rotation t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.m[i][j] = r.m[j][i];
    return t;
}

Rotation rotationOfAngles(const SkySize& size, const RotationAngles& a)
{
    return product(aboutZ(longitudeTurn(size, a.longitude)),
                   product(aboutY(a.latitude * kDegree - kPi / 2), aboutZ(a.scroll * kDegree)));
}

RotationAngles anglesOfRotation(const SkySize& size, const Rotation& r)
{
    const auto& m = r.m;
    // With b = beta − 90°: m[2][2] = cos b = sin beta, and the rest of the
    // third column and row have length |sin b| = cos beta.
    const long double cosBeta = hypotl(m[0][2], m[1][2]);
    const long double beta = atan2l(m[2][2], cosBeta);

    // The third row is (−sin b cos sigma, sin b sin sigma, cos b), so it fixes
    // sigma up to a factor cos beta; at the poles there is nothing to fix.
    const long double rowLength = hypotl(m[2][0], m[2][1]);
    const long double sigma = rowLength < 1e-15L ? 0.0L : atan2l(-m[2][1], m[2][0]);

    // The upper 2 × 2 block holds Lambda + sigma with weight 1 + sin beta and
    // Lambda − sigma with weight 1 − sin beta; take the one that is not near 0.
    long double lambda;
    if (m[2][2] >= 0)
        lambda = atan2l(m[1][0] - m[0][1], m[0][0] + m[1][1]) - sigma;
    else
        lambda = atan2l(-(m[1][0] + m[0][1]), m[1][1] - m[0][0]) + sigma;

    // Within one turn before it becomes degrees: on the corner grid at an odd
    // width a turn is not 360 of them.
    lambda = fmodl(lambda, 2 * kPi);
    if (lambda < 0)
        lambda += 2 * kPi;
    return {beta / kDegree, fullTurns(degreesOfLongitudeTurn(size, lambda)), fullTurns(sigma / kDegree)};
}

long double rotationDistance(const Rotation& a, const Rotation& b)
{
    // trace(aᵀ b) = 1 + 2 cos(angle); the antisymmetric part gives the sine.
    long double trace = 0, sx = 0, sy = 0, sz = 0;
    Rotation d{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            d.m[i][j] = a.m[0][i] * b.m[0][j] + a.m[1][i] * b.m[1][j] + a.m[2][i] * b.m[2][j];
    trace = d.m[0][0] + d.m[1][1] + d.m[2][2];
    sx = d.m[2][1] - d.m[1][2];
    sy = d.m[0][2] - d.m[2][0];
    sz = d.m[1][0] - d.m[0][1];
    return atan2l(sqrtl(sx * sx + sy * sy + sz * sz), trace - 1);
}

} // namespace gyrelle
