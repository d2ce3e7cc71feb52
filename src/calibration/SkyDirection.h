#pragma once
// Positions on the texture and on the reference as directions in space.
//
// Each side uses the geometry the mapping gives it, so that a rotation found
// between the directions is the rotation "Project" applies:
//
// - Texture: the point (X, Y), pixel k covering [k, k + 1), is the point the
//   mapping's truncations pick. Its column sum W − X turns into the longitude
//   piX × (W − X) / H (the column falls as the longitude grows), and the row
//   value Y into the latitude piX × (Q − Y) / H.
// - Reference: counted like an output image. The mapping evaluates output
//   pixel (x, y) at the angles of x and y themselves; that is the direction the
//   pixel stands for, its centre. So the point (X, Y), pixel k covering
//   [k, k + 1) with centre k + 1/2, is evaluated at x = X − 1/2, y = Y − 1/2:
//   hour angle −2 piX x / W, latitude 90 × (Q − y) / Q degrees.
//
// Both are unit vectors (cos lat cos lon, cos lat sin lon, sin lat); points
// past a pole (the upper half of reference row 0, the lower half of the last
// row) simply continue over it.
#include <cstdint>

namespace gyrelle {

// A point on an image in pixels: pixel k covers [k, k + 1).
struct PixelPoint {
    long double x;
    long double y;
};

inline constexpr PixelPoint pixelCentre(int64_t column, int64_t row)
{
    return {static_cast<long double>(column) + 0.5L, static_cast<long double>(row) + 0.5L};
}

struct Direction {
    long double x;
    long double y;
    long double z;
};

// The sizes the mapping derives from the texture width; W ≥ 4.
struct SkySize {
    int32_t width;
    int32_t height;  // H = W div 2
    int32_t quarter; // Q = W div 4
};

inline constexpr SkySize skySize(int32_t width) { return {width, width / 2, width / 4}; }

Direction textureDirection(const SkySize& size, PixelPoint texturePoint);
Direction referenceDirection(const SkySize& size, PixelPoint referencePoint);

// The texture point of a direction: X in (0, W], Y in [Q − H/2, Q + H/2].
PixelPoint texturePointOf(const SkySize& size, const Direction& d);

// The reference point of a direction: X in [1/2, W + 1/2), Y in [1/2, 2Q + 1/2].
PixelPoint referencePointOf(const SkySize& size, const Direction& d);

// The great-circle angle between two unit vectors in radians, accurate for
// small and large angles alike.
long double angleBetween(const Direction& a, const Direction& b);

// The length of a × b: the sine of the angle between unit vectors.
long double crossLength(const Direction& a, const Direction& b);
long double dot(const Direction& a, const Direction& b);

// Radians on the sphere as texture pixels at the equator (W / 360 per degree).
long double equatorPixels(const SkySize& size, long double radians);

} // namespace gyrelle
