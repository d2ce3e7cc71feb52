#include "projection/ProjectionKernel.h"

#include "platform/BandPipeline.h"
#include "platform/ParallelFor.h"
#include "platform/PixelCopier.h"
#include "projection/FailingPixels.h"
#include "projection/MapToSource.h"
#include "projection/RowSampler.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace gyrelle {

int64_t ProgressPercent(int32_t done, int32_t total)
{
    return xm::Round(xm::Div(xm::Mul(done, 100.0L), total));
}

namespace {

// Columns are taken in runs of this many; inside a run the pixels go row by
// row, so that the writes run along the output's rows and each row's page is
// reached once per run rather than once per pixel. A multiple of the 8
// columns that can share a byte, and of the 4 lanes of the vector stage.
constexpr int32_t kRun = SourceIndexer::kMaxColumns;
static_assert(kRun <= PixelCopier::kMaxRun && kRun % 8 == 0);

// The loop: a run of columns, row by row, each row's sources from the indexer
// and its pixels from the sampler.
void mapRun(SourceIndexer& indexer, RowSampler& sampler, int32_t x0, int32_t x1, int32_t firstRow, int32_t endRow)
{
    indexer.setColumns(x0, x1);
    try {
        for (int32_t y = firstRow; y < endRow; ++y) sampler.writeRow(indexer.indexRow(y));
    } catch (...) {
        sampler.finish(); // what was mapped before a fault stays written
        throw;
    }
    sampler.finish();
}

using SamplerMaker = std::function<std::unique_ptr<RowSampler>()>;

// Every column over the plan's rows, in runs shared out over the threads.
// afterRun(run, worker) follows each run on the worker that took it.
void mapAllColumns(const IndexPlan& plan, const SamplerMaker& makeSampler, unsigned threads, ProjectionStats* stats,
                   const std::function<void(int64_t run, unsigned worker)>& afterRun)
{
    const int32_t width = plan.setup().geometry.width;
    const int64_t runs = (int64_t(width) + kRun - 1) / kRun;
    struct Worker {
        Worker(const IndexPlan& plan, std::unique_ptr<RowSampler> s) : indexer(plan), sampler(std::move(s)) {}
        SourceIndexer indexer;
        std::unique_ptr<RowSampler> sampler;
    };
    std::vector<std::unique_ptr<Worker>> workers(std::max(1u, threads));
    parallelFor(runs, threads, [&](int64_t run, unsigned w) {
        if (!workers[w]) workers[w] = std::make_unique<Worker>(plan, makeSampler());
        const int32_t x0 = int32_t(run * kRun);
        const int32_t x1 = int32_t(std::min<int64_t>(width, x0 + int64_t(kRun)));
        mapRun(workers[w]->indexer, *workers[w]->sampler, x0, x1, plan.firstRow(), plan.endRow());
        if (afterRun) afterRun(run, w);
    });
    if (stats)
        for (const std::unique_ptr<Worker>& w : workers)
            if (w) {
                stats->fastPixels += w->indexer.cheapPixels();
                stats->interpolatedPixels += w->indexer.interpolatedPixels();
            }
}

unsigned threadsFor(const ProjectionOptions& options, int32_t width, int32_t rows)
{
    if (options.threads != 0) return options.threads;
    // Threads pay off only on images of some size.
    return int64_t(width) * rows >= (1 << 16) ? coreCount() : 1;
}

// Where a pixel may fail: one column at a time through the exact mapping, its
// caption first, exactly the order of the plain column-major loop.
void columnByColumn(const MappingSetup& setup, const PixelCopier& copier, int32_t rowsWritten, PercentReporter& captions)
{
    const IndexPlan plan(setup, 0, rowsWritten, IndexStage::Exact);
    const auto indexer = std::make_unique<SourceIndexer>(plan);
    NearestSampler sampler(copier);
    for (int32_t x = 0; x < setup.geometry.width; ++x) {
        captions.done(x);
        mapRun(*indexer, sampler, x, x + 1, 0, rowsWritten);
        // The rows below the output write nothing, so of them only a fault
        // can be seen; it comes after this column's rows above and before the
        // next column, where the whole loop would meet it.
        raiseFirstFaultInRows(setup, x, rowsWritten, setup.geometry.height);
    }
}

// Whether a picture's pixels can be reached: an empty picture counts as a
// bitmap of no pixels, an icon or a metafile has none.
bool reachable(const Picture& p) { return p.hasBitmap() || p.isEmpty(); }

} // namespace

void ProjectPixels(const MappingSetup& setup, const Picture& texture, Picture& output,
                   const ProgressReport& progress, const ProjectionOptions& options)
{
    const int32_t width = setup.geometry.width;
    if (width < 1) return;
    const int32_t height = setup.geometry.height;
    PercentReporter captions(progress, width);
    if (height < 1) { // no rows: nothing to map, nothing that can fail
        for (int32_t x = 0; x < width; ++x) captions.done(x);
        return;
    }
    if (!reachable(texture) || !reachable(output)) {
        // The bitmaps are reached after the first pixel's mapping: a fault of
        // pixel (0, 0) is reported first, else the missing bitmap.
        captions.done(0);
        MapToSource(setup, 0, 0);
        (void)texture.bitmap();
        (void)output.bitmap();
    }
    const Bitmap& source = texture.bitmap();
    Bitmap& target = output.bitmap();
    const PixelCopier copier(source, target);
    const int32_t rowsWritten = std::clamp(target.height(), 0, height);

    if (!noPixelCanFail(setup)) {
        columnByColumn(setup, copier, rowsWritten, captions);
        return;
    }

    // No pixel can fail, so rows below the output are simply not mapped, and
    // the order of the pixels changes nothing but the captions, which the
    // calling thread tells as the finished runs reach from the left: they
    // keep the column order, move while the work goes on and end on the last
    // column's text.
    const IndexPlan plan(setup, 0, rowsWritten, options.index);
    const int64_t runs = (int64_t(width) + kRun - 1) / kRun;
    std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[size_t(runs)]);
    for (int64_t r = 0; r < runs; ++r) done[r].store(false, std::memory_order_relaxed);
    int32_t told = 0; // columns whose captions were told (calling thread only)
    mapAllColumns(
        plan, [&] { return std::make_unique<NearestSampler>(copier); }, threadsFor(options, width, rowsWritten),
        options.stats, [&](int64_t run, unsigned worker) {
            done[run].store(true, std::memory_order_release);
            if (worker != 0) return;
            while (told < width && done[told / kRun].load(std::memory_order_acquire)) captions.done(told++);
        });
    while (told < width) captions.done(told++);
}

std::vector<ColumnTerms> ColumnTermsTable(const MappingSetup& setup, unsigned threads)
{
    constexpr int32_t kMostTabledColumns = 1 << 20;
    const int32_t width = setup.geometry.width;
    std::vector<ColumnTerms> columns;
    if (width < 1 || width > kMostTabledColumns) return columns;
    columns.resize(size_t(width));
    parallelFor((int64_t(width) + kRun - 1) / kRun, threads, [&](int64_t run, unsigned) {
        const int32_t end = int32_t(std::min<int64_t>(width, (run + 1) * kRun));
        for (int32_t x = int32_t(run * kRun); x < end; ++x)
            columns[size_t(x)] = columnTerms(setup.geometry.step, setup.sigma, x);
    });
    return columns;
}

void ProjectBands(const MappingSetup& setup, const Bitmap& texture, Bitmap& band, int32_t firstRow, int32_t endRow,
                  const BandSink& sink, const ProjectionOptions& options)
{
    ProjectBands(setup, BitmapRows::of(texture), band, firstRow, endRow, sink, options);
}

void ProjectBands(const MappingSetup& setup, const BitmapRows& texture, Bitmap& band, int32_t firstRow,
                  int32_t endRow, const BandSink& sink, const ProjectionOptions& options)
{
    ProjectBands(setup, texture, std::span<Bitmap>(&band, 1), firstRow, endRow, sink, options);
}

void ProjectBands(const MappingSetup& setup, const BitmapRows& texture, std::span<Bitmap> bands, int32_t firstRow,
                  int32_t endRow, const BandSink& sink, const ProjectionOptions& options)
{
    if (!noPixelCanFail(setup)) throw std::invalid_argument("ProjectBands: a pixel of this setup can fail");
    if (bands.empty() || firstRow < 0 || firstRow > endRow || endRow > setup.geometry.height
        || bands.front().height() < 1)
        throw std::invalid_argument("ProjectBands: rows outside the image or an empty band");
    const int32_t bandRows = bands.front().height();
    for (const Bitmap& b : bands)
        if (b.height() != bandRows)
            throw std::invalid_argument("ProjectBands: bands of unequal heights");
    std::vector<PixelCopier> copiers;
    copiers.reserve(bands.size());
    for (Bitmap& b : bands) copiers.emplace_back(texture, b);
    const int32_t width = setup.geometry.width;
    const unsigned threads = threadsFor(options, width, endRow - firstRow);
    // Every band takes every column again, so the columns' terms (a sine and
    // a cosine each) are formed once when there is more than one band.
    const std::vector<ColumnTerms> columns =
        endRow - firstRow > bandRows ? ColumnTermsTable(setup, threads) : std::vector<ColumnTerms>{};
    const int64_t count = (int64_t(endRow) - firstRow + bandRows - 1) / bandRows;
    auto firstOf = [&](int64_t k) {
        return int32_t(firstRow + (options.bottomUp ? count - 1 - k : k) * bandRows);
    };
    auto endOf = [&](int32_t y) { return int32_t(std::min<int64_t>(endRow, int64_t(y) + bandRows)); };
    auto make = [&](int64_t k, int slot) {
        const int32_t y = firstOf(k);
        IndexPlan part(setup, y, endOf(y), options.index);
        if (!columns.empty()) part.shareColumnTerms(&columns);
        const PixelCopier& copier = copiers[size_t(slot)];
        mapAllColumns(
            part, [&] { return std::make_unique<NearestSampler>(copier, y); }, threads, options.stats, nullptr);
    };
    auto take = [&](int64_t k, int slot) {
        const int32_t y = firstOf(k);
        sink(y, endOf(y) - y, bands[size_t(slot)]);
    };
    if (bands.size() == 1) {
        for (int64_t k = 0; k < count; ++k) {
            make(k, 0);
            take(k, 0);
        }
        return;
    }
    RunBandPipeline(count, int(bands.size()), make, take);
}

} // namespace gyrelle
