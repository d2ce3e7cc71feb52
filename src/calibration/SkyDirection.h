#pragma once
// Positions on the texture and on the reference as directions in space.
//
// A point (X, Y) is counted in pixels, pixel k covering [k, k + 1). Two grids
// say which direction a point stands for:
//
// - PixelCentre, the default: both images are the sky on one equirectangular
//   grid, the W columns covering the turn and the H rows pole to pole, so a
//   star shown by pixel k sits at its centre k + 1/2, as in a survey map, a
//   star chart or an output of the filters (which sample each output pixel
//   at its centre). Texture: longitude 2 pi (W − X) / W (the column falls as
//   the longitude grows), latitude pi/2 − pi Y / H. Reference: hour angle
//   −2 pi X / W, latitude pi/2 − pi Y / H. The rotation between them is the
//   one the filters apply for the same angles.
// - PixelCorner: the geometry of "Project"'s nearest output at the texture's
//   size, which evaluates output pixel (x, y) at x and y themselves, its
//   top-left corner, and truncates. Texture: the point the mapping's
//   truncations pick, its column sum W − X turning into the longitude
//   piX × (W − X) / H and its row value Y into the latitude piX × (Q − Y) / H.
//   Reference: the point (X, Y) is evaluated at x = X − 1/2, y = Y − 1/2: hour
//   angle −2 piX x / W, latitude 90 × (Q − y) / Q degrees.
//
// For W a multiple of 4 the two grids read the texture alike and differ on the
// reference by half a pixel on each axis; otherwise the mapping's rows (Q
// against H / 2) and, for an odd W, its columns (H against W / 2) differ from
// the plain grid as well.
//
// Directions are unit vectors (cos lat cos lon, cos lat sin lon, sin lat);
// points past a pole simply continue over it.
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

enum class ReferenceGrid {
    PixelCentre, // one grid for both images, pixel k's centre at k + 1/2
    PixelCorner, // "Project"'s nearest output: a reference pixel shows its top-left corner
};

// The sizes the mapping derives from the texture width (W ≥ 4), and the grid
// the positions on both images are counted on.
struct SkySize {
    int32_t width;
    int32_t height;  // H = W div 2
    int32_t quarter; // Q = W div 4
    ReferenceGrid grid = ReferenceGrid::PixelCentre;
};

inline constexpr SkySize skySize(int32_t width, ReferenceGrid grid = ReferenceGrid::PixelCentre)
{
    return {width, width / 2, width / 4, grid};
}

Direction textureDirection(const SkySize& size, PixelPoint texturePoint);
Direction referenceDirection(const SkySize& size, PixelPoint referencePoint);

// The texture point of a direction: X in (0, W], Y in [0, H] on the centre
// grid and in [Q − H/2, Q + H/2] on the corner grid.
PixelPoint texturePointOf(const SkySize& size, const Direction& d);

// The reference point of a direction: X in [0, W) and Y in [0, H] on the
// centre grid, X in [1/2, W + 1/2) and Y in [1/2, 2Q + 1/2] on the corner grid.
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
