#pragma once
// The area filter: each output pixel the mean of the texture over that
// pixel's footprint on the sphere (see AreaFilter.cpp for how). The
// interpolating filters take the same mean with their own kernels where they
// would otherwise alias (FilterSampler.h says when).
#include "projection/filters/FilterKind.h"
#include "projection/filters/SamplingMap.h"
#include "projection/filters/SphereRaster.h"
#include "projection/forms/FormMapping.h"

#include <cstdint>

namespace gyrelle {

// The samples the footprint gets along each of its sides, at most this many.
inline constexpr int32_t kMaxAreaSamples = 128;
// And at most this many in all.
inline constexpr int32_t kMaxAreaSamplesInAll = 64;

// How many samples a footprint side of `length` texture pixels gets.
int32_t AreaSamplesAlong(double length);

// The area filter's mean over the footprint around (tx, ty), one pixel of
// the texture's form.
void AreaSample(const RasterView& texture, double tx, double ty, const Footprint& footprint, uint8_t* colour);

// The same mean through `filter` (any but Nearest), as FootprintRows takes
// it for one output pixel.
void FootprintSample(const RasterView& texture, FilterKind filter, double tx, double ty, const Footprint& footprint,
                     uint8_t* colour);

// Output rows y0 … y1 − 1 through `filter` (any but Nearest): each pixel the
// mean of the filter's samples over its footprint (one sample, the filter
// itself, where the footprint is short; Area samples with the cardinal
// cubic spline, each sample's blur matched to its cell of the footprint).
void FootprintRows(const SamplingMap& mapping, const RasterView& texture, FilterKind filter,
                   const RasterTarget& output, int32_t y0, int32_t y1);
void FootprintRows(const FormMapping& mapping, const RasterView& texture, FilterKind filter,
                   const RasterTarget& output, int32_t y0, int32_t y1);

} // namespace gyrelle
