#pragma once
// A cube map as a texture: six N × N faces read back into any output form.
//
// Each face is held with a border of kCubeBorder pixels taken from the faces
// around it on the sphere (each border pixel the bilinear sample of the face
// its direction falls on), so a kernel's taps near an edge or a corner
// where three faces meet read the sky beyond the edge, never a clamped or
// wrapped face. Where a filter averages over an output pixel's footprint
// (the rule of FilterSampler.h, on the equirectangular grid 4N wide that
// the faces match), its samples are spread over the footprint on the sphere
// and each lands on the face it falls on.
#include "projection/filters/FilterKind.h"
#include "projection/filters/SphereRaster.h"
#include "projection/forms/CubeFaces.h"
#include "projection/forms/FormMapping.h"

#include <array>
#include <cstdint>
#include <vector>

namespace gyrelle {

inline constexpr int32_t kCubeBorder = 6; // lanczos5's taps reach 5 pixels past a position

class CubeTexture {
public:
    // `faces` in the order of kCubeFaces, each size × size, all of one form.
    CubeTexture(const std::array<RasterView, 6>& faces, CubeFrame frame, int32_t size);

    int32_t size() const { return size_; }
    CubeFrame frame() const { return frame_; }
    // A face with its border: position (x, y) of the face is (x + kCubeBorder, y + kCubeBorder) here.
    const RasterView& bordered(size_t face) const { return views_[face]; }
    // The equirectangular grid the faces match: 4N × 2N.
    SkyGrid grid() const { return {4 * size_, 2 * size_}; }

    struct Place {
        size_t face;
        double x, y; // in the bordered face
    };
    // Where a direction of the texture's own sky lands.
    Place place(Vec3 textureSky) const;

private:
    CubeFrame frame_;
    int32_t size_;
    std::array<std::vector<uint8_t>, 6> pixels_;
    std::array<RasterView, 6> views_;
};

// Output rows y0 … y1 − 1 of `picture` from the cube texture through
// `filter`, the output sky turned by `turn` (a DirectionMap on the cube's
// grid()). Nearest copies the samples of the face pixel under each centre.
void CubeTextureRows(const PixelDirections& picture, const CubeTexture& cube, const DirectionMap& turn,
                     FilterKind filter, const RasterTarget& output, int32_t y0, int32_t y1);

} // namespace gyrelle
