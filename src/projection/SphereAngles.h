#pragma once
// The angles in double that every sampling geometry turns through (the
// filters' grid, the cube faces and dome frames, HEALPix skies), and the one
// way a longitude one step out of its range is brought back.
namespace gyrelle {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kHalfPi = 1.5707963267948966;

// Keeps x in [0, w) after one step outside it either way.
inline double wrapOnce(double x, double w)
{
    x = x < 0 ? x + w : x;
    return x >= w ? x - w : x;
}

} // namespace gyrelle
