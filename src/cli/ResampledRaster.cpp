/*
 * Resamples a texture to the output size band by band, so that three bands of rows are held in
 * memory instead of the finished picture. RunBandPipeline drives two steps: makeBand filters a
 * band's rows over the cores and converts them to the output form, and writeBand passes the result
 * to the writer. Filtering works in the texture's own sample form, and conversion follows only
 * where the two forms differ. A texture without pixels takes the same path with black rows.
 */
#include "cli/ResampledRaster.h"

#include "cli/RasterProjection.h"
#include "imagefiles/RowConversion.h"
#include "platform/BandPipeline.h"
#include "platform/Exceptions.h"
#include "platform/ParallelFor.h"
#include "projection/filters/ContinuousMapping.h"
#include "projection/filters/FilterSampler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace gyrelle::cli {

using namespace imagefiles;

namespace {

// About this many bytes of output rows per band; a band is shared out over
// the cores in slices of kSliceRows rows, small enough to even out rows of
// unequal cost (the area filter's footprints grow near a texture pole).
constexpr size_t kBandBytes = size_t(8) << 20;
constexpr int32_t kSliceRows = 16;

SampleType sampleTypeOf(const PixelLayout& l)
{
    if (l.kind == SampleKind::Float)
        return SampleType::F32;
    return l.bitsPerSample == 16 ? SampleType::U16 : SampleType::U8;
}

// Needs at least one row, since it starts from row 0; the caller passes no empty texture here.
RasterView viewOf(const Raster& texture)
{
    const PixelLayout& l = texture.layout();
    return {texture.row(0), texture.stride(), int32_t(texture.width()), int32_t(texture.height()), l.channels(),
            sampleTypeOf(l)};
}

} // namespace

void ProjectResampledRaster(const MappingSetup& setup, const Raster& texture, FilterKind filter, OutputSize size,
                            const RasterForm& outputForm, RowWriter& writer, const ProgressReport& progress)
{
    RasterForm filtered = texture.form();
    filtered.width = uint32_t(size.width);
    filtered.height = uint32_t(size.height);
    const RowConversion conversion(filtered, outputForm);
    const size_t rowBytes = filtered.rowBytes();
    const size_t outRowBytes = outputForm.rowBytes();
    const int32_t rows = size.height;
    // Whole slices per band, between 16 and 4096 rows. With rows of 24000 bytes, 8388608 / 24000
    // gives 349 rows and 349 / 16 gives 21 slices, so 336 rows. The inner max keeps a row of zero
    // bytes from dividing by zero, and the lower bound still gives very wide rows one slice.
    const int32_t bandRows = int32_t(std::clamp<size_t>(kBandBytes / std::max<size_t>(rowBytes, 1) / kSliceRows, 1, 256))
                             * kSliceRows;

    const bool empty = texture.width() < 1 || texture.height() < 1;
    const RasterView view = empty ? RasterView{} : viewOf(texture);
    const std::vector<uint8_t> black = BlackPixel(texture.form());
    std::optional<ContinuousMapping> mapping;
    if (!empty)
        mapping.emplace(setup, SkyGrid{view.width, view.rows}, SkyGrid{size.width, size.height});
    const unsigned threads = coreCount();

    // Three bands: while the writer takes one (its encoder often has a
    // single stream, so a single core), the next ones are made.
    struct Band {
        std::unique_ptr<uint8_t[]> rows;
        // Null when the two forms are the same; makeBand and writeBand both choose by this
        // pointer.
        std::unique_ptr<uint8_t[]> converted;
        int32_t y0 = 0, count = 0;
    };
    constexpr int kBands = 3;
    Band bands[kBands];
    try {
        for (Band& b : bands) {
            b.rows.reset(new uint8_t[size_t(bandRows) * rowBytes]);
            if (!conversion.identity())
                b.converted.reset(new uint8_t[size_t(bandRows) * outRowBytes]);
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    auto makeBand = [&](Band& b, int32_t y0) {
        b.y0 = y0;
        b.count = std::min(bandRows, rows - y0);
        // FilterRows is given rows counted from the top of the output while the buffer starts at
        // the band, so the target carries y0.
        const RasterTarget target{b.rows.get(), rowBytes, size.width, b.count, view.channels, view.sample, y0};
        if (empty) {
            // Nothing to sample: black.
            for (int32_t i = 0; i < b.count; ++i)
                for (int32_t x = 0; x < size.width; ++x)
                    std::memcpy(b.rows.get() + size_t(i) * rowBytes + size_t(x) * black.size(), black.data(),
                                black.size());
        } else {
            // Each slice owns its rows of the band; nothing shared is written.
            const int64_t slices = (int64_t(b.count) + kSliceRows - 1) / kSliceRows;
            // With 1000 rows and bands of 336, the third band starts at 672 and has 328 rows,
            // hence 21 slices; the last starts at 992 and the min stops it at 1000 instead of
            // 1008.
            parallelFor(slices, threads, [&](int64_t slice, unsigned) {
                const int32_t first = y0 + int32_t(slice) * kSliceRows;
                FilterRows(*mapping, view, filter, target, first, std::min(y0 + b.count, first + kSliceRows));
            });
        }
        if (b.converted)
            for (int32_t i = 0; i < b.count; ++i)
                conversion.convert(b.rows.get() + size_t(i) * rowBytes, b.converted.get() + size_t(i) * outRowBytes);
    };
    auto writeBand = [&](const Band& b) {
        if (b.converted)
            writer.writeRows(b.converted.get(), outRowBytes, uint32_t(b.count));
        else
            writer.writeRows(b.rows.get(), rowBytes, uint32_t(b.count));
    };

    // −1 differs from 0 percent, so a first report of 0 gets through; after that only a change of
    // percentage is reported.
    int64_t lastPercent = -1;
    auto tell = [&](int32_t rowsDone) {
        if (!progress || rows < 1)
            return;
        const int64_t percent = ProgressPercent(rowsDone, rows);
        if (percent != lastPercent)
            progress(lastPercent = percent);
    };
    if (rows < 1)
        return;
    tell(0);
    const int64_t bandCount = (int64_t(rows) + bandRows - 1) / bandRows;
    // Progress is told after a band is written, so it counts rows the writer has taken, not rows
    // filtered.
    RunBandPipeline(
        bandCount, kBands, [&](int64_t band, int slot) { makeBand(bands[slot], int32_t(band) * bandRows); },
        [&](int64_t, int slot) {
            writeBand(bands[slot]);
            tell(bands[slot].y0 + bands[slot].count);
        });
}

} // namespace gyrelle::cli
