#pragma once
// `gyrelle-cli pattern`: an equirectangular test sky to turn into cube faces
// or dome frames and look at in the software that takes them, so that a
// mirrored, swapped or turned face shows at once. Labels are drawn in a
// small font of this file's own and read right way round only where the
// picture is not mirrored.
//
// In the frame of OutputSky.h, for the pattern as a texture turned with
// latitude 90, longitude 0 and scroll 0 (which leaves it as it is):
//   - meridians every 15° (brighter every 90°), labelled with their
//     longitude l = 180 − 360 x / W in degrees (0 in the middle, 90 a quarter
//     of the way across, 180 at the edges, 270 three quarters across);
//   - parallels every 15°, labelled +15 … +75 and −15 … −75, the equator red;
//   - the four cardinal points on the equator as a horizon seen from inside,
//     north up: N in the middle, E a quarter turn to its right (three
//     quarters across), S at the edges, W a quarter of the way across;
//   - the sky's axes: +X (the middle), +Y (a quarter across), −X, −Y, and
//     +Z, −Z by the poles.
#include "imagefiles/Raster.h"

#include <cstdint>

namespace gyrelle::render {

// The pattern, W × W/2, 8-bit RGB. W at least 2.
imagefiles::Raster TestPattern(int32_t width);

} // namespace gyrelle::render
