#pragma once
// The projection through a filter, or at an output size other than the
// texture's: a new picture on its own grid, sampled at pixel centres through
// the sampling map (SamplingMap.h). Nearest at the texture's own
// size is not this: it is the exact projection (ProjectionKernel.h), byte for
// byte what the window makes.
#include "platform/Picture.h"
#include "projection/MappingSetup.h"
#include "projection/ProjectionKernel.h"
#include "projection/filters/FilterKind.h"

#include <cstdint>

namespace gyrelle {

struct OutputSize {
    int32_t width;
    int32_t height;
    friend bool operator==(const OutputSize&, const OutputSize&) = default;
};

// What the projection makes unless told otherwise: the texture's width and
// W div 2 rows.
OutputSize DefaultOutputSize(int32_t textureWidth);

// Whether this filter at this size is the exact projection: nearest at the
// default size.
bool IsExactProjection(FilterKind filter, OutputSize size, int32_t textureWidth);

// The output of the projection through `filter` at `size`, the texture's rows
// taken as its own pole-to-pole grid:
//   - nearest: the texture's form (depth, colour table), each output pixel
//     the texture pixel under its centre;
//   - any other filter: 24-bit colour, whatever the texture's depth, since a
//     blend of colours is rarely one a colour table or a low depth holds.
// The progress report is told the percentage of rows done, 0 … 100, from
// the calling thread. A picture without a bitmap raises EUnsupportedOperation, a
// size beyond the pixel budget EOutOfMemory.
Bitmap ProjectFilteredBitmap(const MappingSetup& setup, const Picture& texture, FilterKind filter, OutputSize size,
                        const ProgressReport& progress, unsigned threads = 0);

} // namespace gyrelle
