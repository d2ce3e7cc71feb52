#pragma once
// The filters' inner step: the colour of the texture at a continuous
// position, and the loop that fills output rows from a mapping with it.
//
// Textures of 8-bit, 16-bit or float samples, 1 to 4 channels; the output
// has the texture's form. Colour channels are filtered independently in
// float. With an alpha channel the colours are weighted by their alpha
// (premultiplied), so a transparent pixel lends its weight but not its
// colour: an opaque red pixel beside a transparent black one blends to red
// of partial alpha, not to a dark fringe. Results are rounded half up and
// clamped to the output's depth; float results are kept as computed
// (FilterPixel.h).
#include "projection/filters/ContinuousMapping.h"
#include "projection/filters/FilterKind.h"
#include "projection/filters/SphereRaster.h"

#include <cstdint>

namespace gyrelle {

// The filtered colour at texture position (tx, ty) (pixel k covers
// [k, k + 1)), one pixel of the texture's form; `filter` is not Nearest or
// Area.
void SampleTexture(const RasterView& texture, FilterKind filter, double tx, double ty, uint8_t* colour);

// Output rows y0 … y1 − 1 of `output` through `filter` (Area is
// AreaFilter.h's; Nearest copies the samples of the texture pixel under
// each output pixel's centre, whatever they hold).
// The output has the texture's form and the mapping's output grid.
void FilterRows(const ContinuousMapping& mapping, const RasterView& texture, FilterKind filter,
                const RasterTarget& output, int32_t y0, int32_t y1);

} // namespace gyrelle
