#include "render/ExactBands.h"

#include "render/BandSize.h"
#include "render/OutputBands.h"
#include "platform/Exceptions.h"
#include "platform/ParallelFor.h"
#include "projection/FailingPixels.h"
#include "projection/ProjectionKernel.h"
#include "projection/SourceIndexer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace gyrelle::render {

using namespace imagefiles;

namespace {


// Copies one segment of an output row, `Size` bytes a pixel: each pixel the
// texture pixel the indexer names, black outside the texture.
template <size_t Size>
void copySegment(const Raster& texture, const SourceRow& sources, const uint8_t* black, uint8_t* out)
{
    const uint32_t textureWidth = texture.width(), textureHeight = texture.height();
    out += size_t(sources.x0) * Size;
    for (int32_t i = 0; i < sources.count; ++i) {
        const uint32_t column = uint32_t(sources.column[i]), row = uint32_t(sources.row[i]);
        const uint8_t* from =
            column < textureWidth && row < textureHeight ? texture.row(row) + size_t(column) * Size : black;
        std::memcpy(out + size_t(i) * Size, from, Size);
    }
}

using SegmentCopy = void (*)(const Raster&, const SourceRow&, const uint8_t*, uint8_t*);

SegmentCopy segmentCopyFor(int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1: return copySegment<1>;
    case 2: return copySegment<2>;
    case 3: return copySegment<3>;
    case 4: return copySegment<4>;
    case 6: return copySegment<6>;
    case 8: return copySegment<8>;
    case 12: return copySegment<12>;
    case 16: return copySegment<16>;
    }
    throw Exception("unexpected pixel size " + std::to_string(bytesPerPixel));
}

} // namespace

std::vector<uint8_t> BlackPixel(const RasterForm& form)
{
    const PixelLayout& l = form.layout;
    std::vector<uint8_t> black(size_t(l.bytesPerPixel()), 0);
    if (l.model == ColourModel::Palette) {
        // The nearest entry to black, the first on a tie.
        uint64_t best = std::numeric_limits<uint64_t>::max();
        for (size_t i = 0; i < form.palette.size(); ++i) {
            const PaletteEntry& e = form.palette[i];
            const uint64_t d = uint64_t(e.red) * e.red + uint64_t(e.green) * e.green + uint64_t(e.blue) * e.blue;
            if (d < best) {
                best = d;
                black[0] = uint8_t(i);
            }
        }
    } else if (hasAlpha(l.model)) {
        uint8_t* alpha = black.data() + size_t(l.channels() - 1) * size_t(l.bytesPerSample());
        if (l.kind == SampleKind::Float) {
            const float one = 1.0f;
            std::memcpy(alpha, &one, 4);
        } else if (l.kind == SampleKind::Half) {
            const uint16_t one = 0x3C00; // 1.0 as a half
            std::memcpy(alpha, &one, 2);
        } else {
            std::memset(alpha, 0xFF, size_t(l.bytesPerSample()));
        }
    }
    return black;
}

void ProjectExactBands(const MappingSetup& setup, const Raster& texture, const RasterForm& outputForm,
                   RowWriter& writer, const ProgressReport& progress)
{
    const RasterForm& form = texture.form();
    const int32_t width = setup.geometry.width;
    const int32_t height = setup.geometry.height;
    const uint32_t rowsOut = form.height;
    // Output rows that exist and are turned; the rest are the texture's own.
    const int32_t mapped = int32_t(std::min<int64_t>(std::max(height, 0), rowsOut));

    // A fault ends the command before any row is written, and it is the one
    // the column-major loop over all H rows meets first: each column's first
    // fault, columns in order. Pixels that cannot fail are not mapped here.
    if (!noPixelCanFail(setup))
        for (int32_t x = 0; x < width; ++x)
            raiseFirstFaultInRows(setup, x, 0, height);

    const std::vector<uint8_t> black = BlackPixel(form);
    const SegmentCopy copy = segmentCopyFor(form.layout.bytesPerPixel());
    IndexPlan plan(setup, 0, mapped, IndexStage::Fastest);
    const std::vector<ColumnTerms> columns = ColumnTermsTable(setup, coreCount());
    if (!columns.empty()) plan.shareColumnTerms(&columns);

    const size_t rowBytes = form.rowBytes();
    const uint32_t bandRows = BandRows(BandWork::ExactCopy, rowBytes);
    const unsigned threads = coreCount();
    const int64_t runs = (int64_t(width) + SourceIndexer::kMaxColumns - 1) / SourceIndexer::kMaxColumns;
    std::vector<std::unique_ptr<SourceIndexer>> indexers(threads);

    // Each band's rows from H down are the texture's own.
    auto mapBand = [&](uint8_t* out, uint32_t y0, uint32_t count) {
        const uint32_t turned = uint32_t(std::clamp<int64_t>(int64_t(mapped) - y0, 0, count));
        // Runs of columns shared out; each worker writes its own columns of
        // the band's rows, top to bottom.
        if (turned > 0)
            parallelFor(runs, threads, [&](int64_t run, unsigned worker) {
                if (!indexers[worker])
                    indexers[worker] = std::make_unique<SourceIndexer>(plan);
                SourceIndexer& indexer = *indexers[worker];
                const int32_t x0 = int32_t(run * SourceIndexer::kMaxColumns);
                indexer.setColumns(x0, std::min(width, x0 + SourceIndexer::kMaxColumns));
                for (uint32_t i = 0; i < turned; ++i)
                    copy(texture, indexer.indexRow(int32_t(y0 + i)), black.data(), out + i * rowBytes);
            });
        for (uint32_t i = turned; i < count; ++i)
            std::memcpy(out + i * rowBytes, texture.row(y0 + i), rowBytes);
    };

    PercentReporter percent(progress, mapped);
    auto tell = [&](uint32_t rowsDone) { percent.done(int32_t(std::min<int64_t>(rowsDone, mapped - 1))); };
    tell(0);
    WriteInBands(form, outputForm, bandRows, writer, mapBand, tell);
}

} // namespace gyrelle::render
