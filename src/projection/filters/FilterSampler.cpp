#include "projection/filters/FilterSampler.h"

#include "projection/filters/AreaFilter.h"
#include "projection/filters/FilterKernels.h"
#include "projection/filters/FilterTaps.h"
#include "projection/filters/OutputTiles.h"



namespace gyrelle {

namespace {

template <typename Kernel, int Channels>
void sampleOne(const RasterView& texture, double tx, double ty, uint8_t* colour)
{
    taps::Sums sums;
    taps::accumulate<Kernel, Channels>(texture, tx, ty, 1.0f, sums);
    taps::store<Channels>(sums, colour);
}

template <typename Kernel, int Channels>
void kernelRows(const ContinuousMapping& mapping, const RasterView& texture, const RasterTarget& output,
                int32_t y0, int32_t y1)
{
    // Each tile row is mapped, and its texture lines asked for, while the
    // row before is sampled: the texture is read along a curve that no
    // hardware prefetcher follows.
    double tx[2][kTileColumns], ty[2][kTileColumns];
    forEachTileRow(output.width, y0, y1, [&](int32_t y, int32_t x0, int32_t count) {
        const int now = y & 1;
        if (y == y0) mapping.mapColumns(y, x0, count, tx[now], ty[now]);
        if (y + 1 < y1) {
            mapping.mapColumns(y + 1, x0, count, tx[!now], ty[!now]);
            for (int32_t i = 0; i < count; ++i) taps::prefetch<Kernel, Channels>(texture, tx[!now][i], ty[!now][i]);
        }
        uint8_t* out = output.row(y) + size_t(x0) * Channels;
        for (int32_t i = 0; i < count; ++i)
            sampleOne<Kernel, Channels>(texture, tx[now][i], ty[now][i], out + size_t(i) * Channels);
    });
}

} // namespace

void SampleTexture(const RasterView& texture, FilterKind filter, double tx, double ty, uint8_t* colour)
{
    const bool alpha = texture.channels == 4;
    switch (filter) {
    case FilterKind::Bilinear:
        return alpha ? sampleOne<kernels::Bilinear, 4>(texture, tx, ty, colour)
                     : sampleOne<kernels::Bilinear, 3>(texture, tx, ty, colour);
    case FilterKind::Bicubic:
        return alpha ? sampleOne<kernels::Bicubic, 4>(texture, tx, ty, colour)
                     : sampleOne<kernels::Bicubic, 3>(texture, tx, ty, colour);
    case FilterKind::Lanczos3:
        return alpha ? sampleOne<kernels::Lanczos3, 4>(texture, tx, ty, colour)
                     : sampleOne<kernels::Lanczos3, 3>(texture, tx, ty, colour);
    case FilterKind::Nearest:
    case FilterKind::Area:
        break;
    }
}

bool AveragesOverFootprints(FilterKind filter, SkyGrid texture, SkyGrid output)
{
    return filter == FilterKind::Area || output.width < texture.width || output.rows < texture.rows;
}

void FilterRows(const ContinuousMapping& mapping, const RasterView& texture, FilterKind filter,
                const RasterTarget& output, int32_t y0, int32_t y1)
{
    if (AveragesOverFootprints(filter, mapping.texture(), mapping.output()))
        return FootprintRows(mapping, texture, filter, output, y0, y1);
    const bool alpha = texture.channels == 4;
    switch (filter) {
    case FilterKind::Bilinear:
        return alpha ? kernelRows<kernels::Bilinear, 4>(mapping, texture, output, y0, y1)
                     : kernelRows<kernels::Bilinear, 3>(mapping, texture, output, y0, y1);
    case FilterKind::Bicubic:
        return alpha ? kernelRows<kernels::Bicubic, 4>(mapping, texture, output, y0, y1)
                     : kernelRows<kernels::Bicubic, 3>(mapping, texture, output, y0, y1);
    case FilterKind::Lanczos3:
        return alpha ? kernelRows<kernels::Lanczos3, 4>(mapping, texture, output, y0, y1)
                     : kernelRows<kernels::Lanczos3, 3>(mapping, texture, output, y0, y1);
    case FilterKind::Nearest:
    case FilterKind::Area:
        break;
    }
}

} // namespace gyrelle
