#pragma once
// Shared by the tests of the closed-form solve: random rotations and points,
// and how far apart two texture points are.
#include "calibration/Rotation.h"
#include "calibration/SkyDirection.h"

#include <cmath>
#include <random>

namespace gyrelle::test {

// Uniform over all rotations: a unit quaternion from four normal deviates.
inline Rotation randomRotation(std::mt19937_64& random)
{
    std::normal_distribution<long double> normal;
    long double w = normal(random), x = normal(random), y = normal(random), z = normal(random);
    const long double n = sqrtl(w * w + x * x + y * y + z * z);
    w /= n, x /= n, y /= n, z /= n;
    return {{{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (y * x + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
             {2 * (z * x - w * y), 2 * (z * y + w * x), w * w - x * x - y * y + z * z}}};
}

// The difference of two column sums or points, brought into −W/2 … W/2.
inline long double wrappedDifference(long double a, long double b, int32_t width)
{
    return remainderl(a - b, width);
}

} // namespace gyrelle::test
