#pragma once
// The two routes of HEALPix maps (imagefiles/HealpixFile.h), on the geometry
// of projection/healpix/:
//   - a HEALPix map as the texture, to an equirectangular raster file of
//     32-bit float samples (grey, or RGB for a colour map), made in bands of
//     rows: nearest takes the HEALPix pixel under each output pixel's centre,
//     bilinear (and bicubic and lanczos3, which have no HEALPix form) the four
//     pixel centres around it, area the mean over the output pixel's patch;
//   - any texture (a picture, or a HEALPix map at another Nside) to a HEALPix
//     map, each pixel the mean of the turned sky over its area, written piece
//     by piece so that the map is never whole in memory.
// Both take the rotation of the request, as every route does.
#include "platform/AtomicFile.h"
#include "render/HealpixOutput.h"
#include "render/ProjectRoute.h"

namespace gyrelle::render {

// Pixels of a HEALPix output made at a time (on every core) and written.
inline constexpr int64_t kHealpixPiecePixels = int64_t(1) << 16;

// The default equirectangular size for a HEALPix map: as many columns as its
// equator has pixels (4 Nside), half as many rows.
int32_t HealpixTextureWidth(int64_t nside);

void ProjectHealpixToSky(TextureSource& texture, const OutputTarget& target, const Projection& projection);

void ProjectSkyToHealpix(TextureSource& texture, const OutputTarget& target, const Projection& projection);

// A HEALPix map to look at: its equirectangular picture, 4 Nside x 2 Nside,
// unturned, each pixel the map's pixel under its centre, its values
// stretched from the map's least to its greatest over the 8-bit levels (a
// map's values are measurements, rarely 0 … 1), empty pixels black.
Picture HealpixPictureToShow(const std::string& fileName);

} // namespace gyrelle::render
