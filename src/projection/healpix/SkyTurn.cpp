#include "projection/healpix/SkyTurn.h"

#include "projection/SphereAngles.h"

#include <algorithm>
#include <cmath>

namespace gyrelle {

namespace {

using Matrix = std::array<double, 9>;

Matrix product(const Matrix& a, const Matrix& b)
{
    Matrix c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c[size_t(3 * i + j)] = a[size_t(3 * i)] * b[size_t(j)] + a[size_t(3 * i + 1)] * b[size_t(3 + j)]
                                   + a[size_t(3 * i + 2)] * b[size_t(6 + j)];
    return c;
}

Matrix aboutPole(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, -s, 0, s, c, 0, 0, 0, 1};
}

} // namespace

SkyDirection directionOfGridPosition(double x, double y, double width, double rows)
{
    const double phi = kPi - kTwoPi * x / width, theta = kPi * y / rows;
    const double s = std::sin(theta);
    return {s * std::cos(phi), s * std::sin(phi), std::cos(theta)};
}

void gridPositionOfDirection(const SkyDirection& d, double width, double rows, double& x, double& y)
{
    const double phi = std::atan2(d.y, d.x);
    const double theta = std::atan2(std::sqrt(d.x * d.x + d.y * d.y), d.z);
    x = (kPi - phi) * (width / kTwoPi);
    x -= width * std::floor(x / width);
    if (x >= width) x = 0;
    y = std::clamp(theta * (rows / kPi), 0.0, rows);
}

// SamplingMap turns an output position of hour angle lambda = sigma − 2 pi x / W
// and declination pi/2 − theta into the vector
//   v = (sinBeta u0 − cosBeta u2, u1, cosBeta u0 + sinBeta u2)
// of the unit vector u at that hour angle and declination, and reads the
// texture at column origin − lon(v) W / 2 pi, row colat(v) R / pi. With the
// grids' convention above, lambda = phi + sigma − pi (u is d turned by
// sigma − pi about the pole), and the texture's longitude is
// lon(v) − pi + 2 pi t, t the offset's fraction of a turn (origin = (1 − t) W).
SkyTurn::SkyTurn(const MappingSetup& setup)
{
    const double sigma = double(fmodl(setup.sigma, 2 * 3.14159265358979323846264338327950288L));
    const long double turns = fmodl(setup.offset / (long double)std::max(setup.geometry.width, 1), 1.0L);
    const double sb = setup.tilt.sinBeta, cb = setup.tilt.cosBeta;
    const Matrix tilt{sb, 0, -cb, 0, 1, 0, cb, 0, sb};
    m_ = product(aboutPole(kTwoPi * double(turns) - kPi), product(tilt, aboutPole(sigma - kPi)));
}

} // namespace gyrelle
