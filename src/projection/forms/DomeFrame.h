#pragma once
// Fulldome frames ("domemaster"): a D × D square holding a circular
// azimuthal-equidistant fisheye, as planetarium projectors take it. The one
// statement of which direction each frame pixel shows.
//
// The frame's centre is the dome's zenith and the circle's rim lies at
// fov / 2 from it (90°, the dome's spring line, for the usual 180°); the
// distance from the centre grows evenly with the angle. The bottom of the
// frame is the dome's front, where the audience looks, the top its back, and
// the frame is seen from inside: its left is the audience's left.
//
// Where the dome points (OutputSky.h gives the output sky's frame): without
// a tilt the frame's centre is the output's north pole and the bottom of the
// frame looks at the horizon point `azimuth` degrees to the right of the
// output's middle column (0: column W / 2, the sky's +X; 90: three quarters
// of the way across, the sky's −Y). A tilt of T degrees turns the dome
// forward, as a tilted dome is built: the frame's centre is then T degrees
// down from the pole towards the front, at altitude 90 − T.
// Pixels whose centres lie outside the circle show no sky.
#include "projection/forms/FormMapping.h"

#include <cstdint>

namespace gyrelle {

struct DomeView {
    int32_t size = 0;      // D
    double fov = 180;      // degrees, 0 < fov ≤ 360
    double tilt = 0;       // degrees
    double azimuth = 0;    // degrees
};

class DomeFramePicture final : public PixelDirections {
public:
    explicit DomeFramePicture(const DomeView& view);

    int32_t width() const override { return size_; }
    int32_t rows() const override { return size_; }
    SkyPoint at(double ox, double oy) const override;
    Vec3 direction(double ox, double oy) const override;
    // The frame's pixels span fov / D along a radius: an equirectangular grid
    // 360 D / fov wide has pixels of that size.
    SkyGrid equivalentGrid() const override;

    // Whether the centre of pixel (x, y) lies inside the circle.
    bool inside(int32_t x, int32_t y) const;
    // The columns of row y whose centres lie inside: [first, end).
    void insideColumns(int32_t y, int32_t& first, int32_t& end) const;

    // The frame's axes in the output sky: its centre, the front (towards the
    // bottom of the frame) and the right.
    Vec3 zenith() const { return zenith_; }
    Vec3 front() const { return front_; }
    Vec3 right() const { return right_; }

private:
    int32_t size_;
    double halfFov_; // radians
    Vec3 zenith_, front_, right_;
};

} // namespace gyrelle
