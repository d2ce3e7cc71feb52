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
// (FilterPixel.h), summed so that a flat texture comes back exactly
// (FilterTaps.h). NaN and infinities are never blended: a
// channel divides by the weight of its finite samples while they carry more
// than half of it, else takes the sample under the output pixel's centre
// (FilterTaps.h's store says why).
#include "projection/filters/FilterKind.h"
#include "projection/filters/SamplingMap.h"
#include "projection/filters/SphereRaster.h"
#include "projection/forms/FormMapping.h"

#include <cstdint>

namespace gyrelle {

// Whether a texture holds no NaN and no infinity (any of 8 or 16 bits does
// not): read once per texture on `threads` cores, its answer kept as the
// view's `allFinite`, so that a finite float texture skips the check at
// every tap.
bool HoldsOnlyFiniteSamples(const RasterView& texture, unsigned threads = 1);

// The filtered colour at texture position (tx, ty) (pixel k covers
// [k, k + 1)), one pixel of the texture's form; `filter` is not Nearest or
// Area.
void SampleTexture(const RasterView& texture, FilterKind filter, double tx, double ty, uint8_t* colour);

// Whether `filter` takes the mean of its samples over each output pixel's
// footprint (AreaFilter.h) rather than one sample at its centre: the area
// filter always; bilinear and bicubic when the output is smaller than the
// texture either way, where one sample of a kernel a few pixels wide would
// skip texture pixels and alias (and most of all in the output's pole caps,
// whose pixels stretch across the texture one way only). At the texture's
// size or larger their one sample is the kernel itself, and costs a fraction
// of the mean. Lanczos3 always: its sharp lobes alias even at the texture's
// size where a footprint stretches past a pixel and a half along a texture
// row (towards a texture pole), and whoever picks the sharpest filter has
// picked the slowest one anyway.
bool AveragesOverFootprints(FilterKind filter, SkyGrid texture, SkyGrid output);

// Output rows y0 … y1 − 1 of `output` through `filter`; Nearest copies the
// samples of the texture pixel under each output pixel's centre, whatever
// they hold.
// The output has the texture's form and the mapping's output grid.
void FilterRows(const SamplingMap& mapping, const RasterView& texture, FilterKind filter,
                const RasterTarget& output, int32_t y0, int32_t y1);
// The same for one picture of an output form (a cube face, a dome frame):
// each filter with the meaning it has on an equirectangular output.
void FilterRows(const FormMapping& mapping, const RasterView& texture, FilterKind filter,
                const RasterTarget& output, int32_t y0, int32_t y1);

} // namespace gyrelle
