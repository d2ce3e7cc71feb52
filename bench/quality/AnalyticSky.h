#pragma once
// An analytic sky for measuring filters: a smooth large-scale pattern plus
// Gaussian stars of known direction, width and peak, rendered on any
// equirectangular grid as each pixel's mean over its area on the sphere.
#include <cstdint>
#include <vector>

namespace skybench {

struct Vec {
    double x, y, z;
};

inline double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Geographic directions: longitude and latitude in degrees, (cos lat cos lon, cos lat sin lon, sin lat).
Vec direction(double longitude, double latitude);
void angles(const Vec& v, double& longitude, double& latitude);

// A grid of W × H pixels covering the sphere: x in [0, W) runs over
// longitudes −180 … 180, y in [0, H] over latitudes 90 … −90.
struct Grid {
    int32_t width, height;
    double longitudeAt(double x) const { return -180.0 + 360.0 * x / width; }
    double latitudeAt(double y) const { return 90.0 - 180.0 * y / height; }
    double xAt(double longitude) const;
    double yAt(double latitude) const { return (90.0 - latitude) * height / 180.0; }
};

// The turn of the sphere the projection makes for latitude, longitude and
// scroll in degrees, between the texture's and the output's geographic
// frames: the rotated pole of PROJ's ob_tran with o_lat_p = latitude,
// o_lon_p = scroll − 180 and lon_0 = 180 − longitude.
class Rotation {
public:
    Rotation(double latitude, double longitude, double scroll);
    Vec toOutput(const Vec& texture) const;
    Vec toTexture(const Vec& output) const;

private:
    double m_[3][3]; // output = m × texture
};

struct Star {
    Vec at;       // in the texture's frame
    double sigma; // radians
    double peak;  // added to each channel
};

class Sky {
public:
    // The sky for a texture `textureWidth` pixels wide: `stars` stars with
    // sigma 0.6 … 3 of its pixels and peaks 50 … 125 (on a pattern of
    // about 40 … 130: nothing saturates), from a fixed seed. Fainter stars
    // would measure the 8-bit rounding of the files more than the filters.
    Sky(int32_t textureWidth, int stars);

    const std::vector<Star>& stars() const { return stars_; }
    // The smooth pattern at a direction of the texture's frame, three channels (red, green, blue).
    void smooth(const Vec& v, double* rgb) const;

    // Each pixel's mean over its area of the sky seen through `frame`
    // (nullptr: the texture's own frame), channels blue, green, red as a
    // BMP holds them; `starsToo` false gives the smooth pattern alone.
    std::vector<float> render(const Grid& grid, const Rotation* frame, bool starsToo) const;

private:
    std::vector<Star> stars_;
};

} // namespace skybench
