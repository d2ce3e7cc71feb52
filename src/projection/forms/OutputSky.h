#pragma once
// The output sky as directions, for output forms that are not an
// equirectangular grid (cube faces, dome frames): each such form says which
// direction of the output sky an output position shows, and this turns the
// direction into a texture position and a footprint for the filters.
//
// The output sky's frame is the equirectangular output's, the one `project`
// makes from the same angles without a form:
//   +Z  its north pole (row 0);
//   +X  the middle of its equator (column W / 2, latitude 0);
//   +Y  the equator a quarter of the way across (column W / 4): 90° to the
//       left of +X as the picture is seen.
// Longitude l = atan2(y, x) = pi − 2 pi ox / W and latitude asin z =
// pi / 2 − pi oy / R at output position (ox, oy) of a W × R output. On a sky
// seen from inside, as the sample reference is (right ascension falling to
// the right), this is the sky's own right-handed frame: +X right ascension
// 0, +Y right ascension 90°, +Z the north celestial pole.
//
// The turn to the texture is SamplingMap's (the same tilt, scroll and column
// offset, see SamplingMap.cpp): for the direction c the hour-angle frame
// vector is Rz(sigma − pi) c and the texture vector its turn by the tilt.
#include "projection/MappingSetup.h"
#include "projection/filters/SamplingMap.h"

#include <cmath>

namespace gyrelle {

struct Vec3 {
    double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }

// A direction of the output sky with how it moves per output pixel along x
// and y (both perpendicular to it): what a form tells of each pixel.
struct SkyPoint {
    Vec3 at;
    Vec3 alongX, alongY;
};

// The unit direction of g with its derivatives, from g's own (g need not be
// of unit length: a cube face's points are not).
SkyPoint Normalised(Vec3 g, Vec3 gAlongX, Vec3 gAlongY);

// The output sky direction of an equirectangular position of a W × R grid.
Vec3 EquirectDirection(double ox, double oy, SkyGrid grid);
// The equirectangular position of a direction: x in [0, W), y in [0, R].
TexturePoint EquirectPosition(Vec3 direction, SkyGrid grid);

class DirectionMap {
public:
    DirectionMap(const MappingSetup& setup, SkyGrid texture);

    const SkyGrid& texture() const { return texture_; }
    // The texture position of an output sky direction (unit length).
    TexturePoint map(Vec3 direction) const;
    // With the footprint of an output pixel whose direction moves by
    // point.alongX and point.alongY per pixel.
    TexturePoint map(const SkyPoint& point, Footprint& footprint) const;
    // The footprint alone: a picture's positions come four at a time from
    // mapLine or mapDirections, its footprints one by one from this.
    void footprint(const SkyPoint& point, Footprint& footprint) const;
    // The same for `count` points, four at a time where the processor can.
    void footprints(const SkyPoint* points, int32_t count, Footprint* footprints) const;
    // The texture positions of the directions start + i step, i = 0 … count − 1
    // (of any length: only their directions count), four at a time where the
    // processor can.
    void mapLine(Vec3 start, Vec3 step, int32_t count, double* tx, double* ty) const;
    // The footprints of the directions start + i step as mapLine takes them,
    // each moving by `step` per output pixel along x and `down` along y.
    void footprintsOfLine(Vec3 start, Vec3 step, Vec3 down, int32_t count, Footprint* footprints) const;
    // The same for `count` directions given one by one.
    void mapDirections(const Vec3* directions, int32_t count, double* tx, double* ty) const;
    // The texture frame's vector of an output sky direction.
    Vec3 turn(Vec3 direction) const;
    // The direction in the texture's own sky (the frame above, for the
    // texture): where an equirectangular texture shows it at
    // EquirectPosition(textureSky(c), texture grid), and a cube map texture
    // in its own faces.
    Vec3 textureSky(Vec3 direction) const;

private:
    SkyGrid texture_;
    double sinBeta_, cosBeta_;
    double cosTurn_, sinTurn_; // of sigma − pi
    double columnOrigin_, columnsPerRadian_, rowsPerRadian_;
};

} // namespace gyrelle
