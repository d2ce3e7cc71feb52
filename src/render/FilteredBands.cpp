/*
 * Makes a filtered output of any size band by band and hands the bands to a writer. The texture is
 * wrapped in a view and joined to the output grid by one sampling map, both shared read-only by
 * the workers that fill a band's slices. Nothing here converts the texture, so its samples must
 * already be fit for blending.
 */
#include "render/FilteredBands.h"

#include "render/BandSize.h"
#include "render/OutputBands.h"
#include "render/ExactBands.h"
#include "render/SampleTypeOf.h"
#include "platform/ParallelFor.h"
#include "projection/filters/FilterSampler.h"
#include "projection/filters/SamplingMap.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace gyrelle::render {

using namespace imagefiles;

namespace {

RasterView viewOf(const Raster& texture)
{
    const PixelLayout& l = texture.layout();
    return {texture.row(0), texture.stride(), int32_t(texture.width()), int32_t(texture.height()), l.channels(),
            SampleTypeOf(l)};
}

} // namespace

void ProjectFilteredBands(const MappingSetup& setup, const Raster& texture, FilterKind filter, OutputSize size,
                            const RasterForm& outputForm, RowWriter& writer, const ProgressReport& progress)
{
    // The texture's layout at the output's size: bands are made in this form, and outputForm
    // matters only when they are written.
    RasterForm filtered = texture.form();
    filtered.width = uint32_t(size.width);
    filtered.height = uint32_t(size.height);
    const size_t rowBytes = filtered.rowBytes();
    const int32_t rows = size.height;
    // A multiple of the slice height, so a full band splits into whole slices: rows of 12288 bytes
    // give 8 MiB / 12288 = 682, then 682 / 16 = 42 slices, or 672 rows.
    const int32_t bandRows = int32_t(BandRows(BandWork::Filtered, rowBytes));

    const bool empty = texture.width() < 1 || texture.height() < 1;
    const unsigned threads = coreCount();
    RasterView view = empty ? RasterView{} : viewOf(texture);
    // Once per texture: a float one without NaN or infinity is filtered
    // without looking for them at every tap.
    if (!empty && filter != FilterKind::Nearest)
        view.allFinite = HoldsOnlyFiniteSamples(view, threads);
    const std::vector<uint8_t> black = BlackPixel(texture.form());
    // Stays unset for an empty texture; makeBand returns before reaching it in that case.
    std::optional<SamplingMap> mapping;
    if (!empty)
        mapping.emplace(setup, SkyGrid{view.width, view.rows}, SkyGrid{size.width, size.height});

    auto makeBand = [&](uint8_t* out, uint32_t y0, uint32_t count) {
        if (empty) {
            // Nothing to sample: black.
            for (uint32_t i = 0; i < count; ++i)
                for (int32_t x = 0; x < size.width; ++x)
                    std::memcpy(out + size_t(i) * rowBytes + size_t(x) * black.size(), black.data(), black.size());
            return;
        }
        const RasterTarget target{out, rowBytes, size.width, int32_t(count), view.channels, view.sample, int32_t(y0)};
        const int32_t end = int32_t(y0 + count);
        // Each slice owns its rows of the band; nothing shared is written.
        const int64_t slices = (int64_t(count) + kFilteredSliceRows - 1) / kFilteredSliceRows;
        parallelFor(slices, threads, [&](int64_t slice, unsigned) {
            // Slices are numbered within the band but rows within the output. With y0 = 672 and
            // count = 40 there are three slices, starting at 672, 688 and 704, and the last is cut
            // at 712.
            const int32_t first = int32_t(y0) + int32_t(slice) * kFilteredSliceRows;
            FilterRows(*mapping, view, filter, target, first, std::min(end, first + kFilteredSliceRows));
        });
    };

    PercentReporter percent(progress, rows);
    auto tell = [&](uint32_t rowsDone) { percent.done(int32_t(rowsDone)); };
    // With no rows to make, neither the progress report nor the writer is called.
    if (rows < 1)
        return;
    tell(0);
    WriteInBands(filtered, outputForm, uint32_t(bandRows), writer, makeBand, tell);
}

} // namespace gyrelle::render
