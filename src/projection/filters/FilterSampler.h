#pragma once
// The filters' inner step: the colour of the texture at a continuous
// position, and the loop that fills output rows from a mapping with it.
//
// Colour channels are filtered independently in float. With an alpha
// channel the colours are weighted by their alpha (premultiplied), so a
// transparent pixel lends its weight but not its colour: an opaque red pixel
// beside a transparent black one blends to red of partial alpha, not to a
// dark fringe. Results are rounded half up and clamped to 0 … 255.
#include "projection/filters/ContinuousMapping.h"
#include "projection/filters/FilterKind.h"
#include "projection/filters/SphereRaster.h"

#include <cstdint>

namespace gyrelle {

// The filtered colour at texture position (tx, ty) (pixel k covers
// [k, k + 1)), channels as the texture's; `filter` is not Nearest or Area.
void SampleTexture(const RasterView& texture, FilterKind filter, double tx, double ty, uint8_t* colour);

// Output rows y0 … y1 − 1 of `output` through `filter` (any but Nearest;
// Area is AreaFilter.h's).
// The output has the texture's channels and the mapping's output grid.
void FilterRows(const ContinuousMapping& mapping, const RasterView& texture, FilterKind filter,
                const RasterTarget& output, int32_t y0, int32_t y1);

} // namespace gyrelle
