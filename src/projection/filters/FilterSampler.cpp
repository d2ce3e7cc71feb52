#include "projection/filters/FilterSampler.h"

#include "projection/filters/AreaFilter.h"
#include "projection/filters/FilterKernels.h"
#include "projection/filters/FilterTaps.h"

#include <vector>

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
    const int32_t width = output.width;
    std::vector<double> tx(static_cast<size_t>(width)), ty(static_cast<size_t>(width));
    for (int32_t y = y0; y < y1; ++y) {
        mapping.mapRow(y, tx.data(), ty.data());
        uint8_t* out = output.row(y);
        for (int32_t x = 0; x < width; ++x)
            sampleOne<Kernel, Channels>(texture, tx[size_t(x)], ty[size_t(x)], out + size_t(x) * Channels);
    }
}

template <int Channels>
void filterRowsOf(const ContinuousMapping& mapping, const RasterView& texture, FilterKind filter,
                  const RasterTarget& output, int32_t y0, int32_t y1)
{
    switch (filter) {
    case FilterKind::Bilinear:
        return kernelRows<kernels::Bilinear, Channels>(mapping, texture, output, y0, y1);
    case FilterKind::Bicubic:
        return kernelRows<kernels::Bicubic, Channels>(mapping, texture, output, y0, y1);
    case FilterKind::Lanczos3:
        return kernelRows<kernels::Lanczos3, Channels>(mapping, texture, output, y0, y1);
    case FilterKind::Area:
        return AreaRows(mapping, texture, output, y0, y1);
    case FilterKind::Nearest:
        break;
    }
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

void FilterRows(const ContinuousMapping& mapping, const RasterView& texture, FilterKind filter,
                const RasterTarget& output, int32_t y0, int32_t y1)
{
    if (texture.channels == 4)
        filterRowsOf<4>(mapping, texture, filter, output, y0, y1);
    else
        filterRowsOf<3>(mapping, texture, filter, output, y0, y1);
}

} // namespace gyrelle
