#pragma once
// A cheap arc tangent in double precision with a bound on its error, for the
// projection loop's fast path. The loop uses it only to decide integers far
// from a truncation boundary; the bound below is what "far" must exceed.
//
// FastArcTan2(y, x) for finite y, x not both zero, |result| ≤ pi:
//
//   t = min(|x|, |y|) / max(|x|, |y|) in [0, 1]; above tan(pi/8) it is moved to
//   u = (t − 1) / (t + 1), so |u| ≤ tan(pi/8) < 0.41422 and atan t = pi/4 + atan u.
//   atan u is the Taylor series u − u³/3 + … − u²⁷/27 (14 terms). The series
//   alternates with terms falling in size, so the part left off is below the
//   first omitted term: |u|²⁹/29 < 0.41422²⁹/29 < 2.8e-13 < 2^-41.
//   Rounding, each step bounded by half an ulp of a value below 4 (2^-52) or by
//   a relative 2^-53:
//     t: relative 2^-53, moving atan t by at most t·2^-53/(1+t²) ≤ 2^-53;
//     u: t − 1 is exact (Sterbenz), t + 1 and the quotient relative 2^-53 each,
//        moving atan u by at most |u|·2^-51.9 ≤ 2^-53;
//     the series by Horner in u²: 14 products and 14 sums on values below 1,
//        coefficients 1/(2n+1) rounded, at most 30 roundings of relative 2^-53
//        on terms whose magnitudes sum below 0.45: ≤ 30·2^-53·0.45 < 2^-49;
//     the constants pi/4, pi/2, pi as doubles: 2^-53 relative each, and the
//        sums and differences pi/4 + …, pi/2 − …, pi − …: half an ulp each.
//   All together: |FastArcTan2(y, x) − atan2(y, x)| < 2^-41 + 2^-46 < 2^-40.
//   The sign is that of y (its sign bit for ±0), exactly like atan2.
//
// Written without branches on the data so that a loop over it vectorises.
#include <cmath>

namespace gyrelle::fast {

inline constexpr double kAtanErrorBound = 0x1p-40;

inline double FastArcTan2(double y, double x)
{
    constexpr double kTanPiOver8 = 0.41421356237309503; // rounded; either side works
    constexpr double kPiOver4 = 0.78539816339744831;
    constexpr double kPiOver2 = 1.5707963267948966;
    constexpr double kPi = 3.141592653589793;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double hi = ax > ay ? ax : ay;
    const double lo = ax > ay ? ay : ax;
    const double t = lo / hi;
    const bool reduced = t > kTanPiOver8;
    const double u = reduced ? (t - 1.0) / (t + 1.0) : t;
    const double u2 = u * u;
    double p = -1.0 / 27;
    p = p * u2 + 1.0 / 25;
    p = p * u2 - 1.0 / 23;
    p = p * u2 + 1.0 / 21;
    p = p * u2 - 1.0 / 19;
    p = p * u2 + 1.0 / 17;
    p = p * u2 - 1.0 / 15;
    p = p * u2 + 1.0 / 13;
    p = p * u2 - 1.0 / 11;
    p = p * u2 + 1.0 / 9;
    p = p * u2 - 1.0 / 7;
    p = p * u2 + 1.0 / 5;
    p = p * u2 - 1.0 / 3;
    const double atanU = u + u * (u2 * p);
    double r = reduced ? kPiOver4 + atanU : atanU;
    r = ay > ax ? kPiOver2 - r : r;
    r = x < 0 ? kPi - r : r; // x = −0 counts as 0: the y = 0 case is handled by the caller
    return std::signbit(y) ? -r : r;
}

} // namespace gyrelle::fast
