// Mappings per second on one thread over a 4096 × 2048 output at the default
// angles: the plain mapping, the per-row/per-column cached path, and the
// calibration's pre-map finished per longitude.
#include "projection/AngleInputs.h"
#include "projection/MapToSource.h"
#include "projection/MappingSetup.h"
#include "projection/MappingTerms.h"
#include "projection/SourceIndexer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace gyrelle;

namespace {

constexpr int32_t kWidth = 4096;
constexpr int32_t kHeight = kWidth / 2;

// The scroll is parsed straight to long double. A plain 347.1 literal would be rounded to double
// first, and where long double is wider the angle would differ in its last digits.
MappingSetup defaultSetup()
{
    return MappingSetup::from(mappingGeometry(kWidth),
                        projectionAngleInputs(kWidth, 27.1, 122.9, std::strtold("347.1", nullptr)));
}

void BM_PlainMapToSource(benchmark::State& state)
{
    const MappingSetup setup = defaultSetup();
    for (auto _ : state) {
        // The sum gives every mapping a visible use, so the compiler cannot drop the loop. It is
        // 64-bit because 8,388,608 positions with values in the thousands add up to more than 32
        // bits hold.
        int64_t sum = 0;
        for (int32_t x = 0; x < kWidth; ++x)
            for (int32_t y = 0; y < kHeight; ++y) {
                const SourcePixel p = MapToSource(setup, x, y);
                sum += p.column + p.row;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
// The fixed count keeps this slow loop to two passes instead of letting the library choose how
// many to run.
BENCHMARK(BM_PlainMapToSource)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CachedRowsAndColumns(benchmark::State& state)
{
    const MappingSetup setup = defaultSetup();
    for (auto _ : state) {
        // The row terms are formed inside the timed loop, so the figure includes the cost of
        // filling the cache, as a real projection would pay it.
        std::vector<RowTerms> rows(kHeight);
        for (int32_t y = 0; y < kHeight; ++y) rows[y] = rowTerms(setup.geometry.quarter, y);
        int64_t sum = 0;
        for (int32_t x = 0; x < kWidth; ++x) {
            // These terms depend on x alone and the row terms on y alone, so one pass forms 4096 +
            // 2048 sets of terms for its 8,388,608 pixels. Only mapWithTerms runs per pixel.
            const ColumnTerms column = columnTerms(setup.geometry.step, setup.sigma, x);
            for (int32_t y = 0; y < kHeight; ++y) {
                const SourcePixel p = mapWithTerms(setup, column, rows[y]);
                sum += p.column + p.row;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_CachedRowsAndColumns)->Unit(benchmark::kMillisecond)->Iterations(3);

// One object's pre-map per (latitude, scroll), finished for all 360 longitudes.
void BM_PreMapFinishedPerLongitude(benchmark::State& state)
{
    const MappingGeometry geometry = mappingGeometry(kWidth);
    // The 181 latitudes times 360 scrolls give 65,160 pre-maps. They are built before the loop, so
    // only the finishing step is timed; BM_PreMapFormation below times the building.
    std::vector<PreMap> pres;
    for (int32_t lat = -90; lat <= 90; ++lat) {
        // The tilt depends on the latitude alone, so it is formed once for 360 scrolls.
        const TiltTerms tilt = tiltTerms(coarseBeta(lat));
        for (int32_t scr = 0; scr < 360; ++scr)
            pres.push_back(preMap(geometry, tilt, columnTerms(geometry.step, coarseSigma(scr), 1085),
                                  rowTerms(geometry.quarter, 1810)));
    }
    std::vector<Extended> offsets;
    // The longitude enters only through this offset, which is why one pre-map can serve all 360
    // longitudes.
    for (int32_t lon = 0; lon < 360; ++lon) offsets.push_back(coarseOffset(kWidth, lon));
    for (auto _ : state) {
        int64_t sum = 0;
        // With the longitude outermost, each offset runs once through the whole pre-map array in
        // order. One iteration finishes 360 × 65,160 = 23,457,600 mappings.
        for (Extended offset : offsets)
            for (const PreMap& pre : pres) {
                const SourcePixel p = finishMap(pre, offset, kWidth);
                sum += p.column + p.row;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(offsets.size()) * int64_t(pres.size()));
}
BENCHMARK(BM_PreMapFinishedPerLongitude)->Unit(benchmark::kMillisecond)->Iterations(3);

// Forming the pre-maps themselves: one per (latitude, scroll, object).
void BM_PreMapFormation(benchmark::State& state)
{
    const MappingGeometry geometry = mappingGeometry(kWidth);
    // The object's row is the same for every candidate, so its terms are formed once, outside the
    // timing. The tilt and column terms are formed inside it.
    const RowTerms row = rowTerms(geometry.quarter, 1810);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t lat = -90; lat <= 90; ++lat) {
            const TiltTerms tilt = tiltTerms(coarseBeta(lat));
            for (int32_t scr = 0; scr < 360; ++scr) {
                const PreMap pre =
                    preMap(geometry, tilt, columnTerms(geometry.step, coarseSigma(scr), 1085), row);
                sum += pre.row;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 181 * 360);
}
BENCHMARK(BM_PreMapFormation)->Unit(benchmark::kMillisecond);

} // namespace

// The indexer alone, one thread: every output pixel's source over a whole
// image (4096 × 2048 or 8192 × 4096, the second argument) in runs of 64
// columns, as the kernel asks for them, for each stage; the sampler's gather
// left out. The counters give the shares of the pixels the interpolation
// decided and of those left to the exact mapping.
void BM_IndexerStage(benchmark::State& state)
{
    const int32_t width = int32_t(state.range(1)), height = width / 2;
    const MappingSetup setup = MappingSetup::from(
        mappingGeometry(width), projectionAngleInputs(width, 27.1, 122.9, std::strtold("347.1", nullptr)));
    // The first benchmark argument is an IndexStage passed as an integer, and the plan covers
    // every row from 0 to height.
    const IndexPlan plan(setup, 0, height, IndexStage(state.range(0)));
    // One indexer serves all iterations, and its pixel counts are read only after the loop. The
    // shares below are therefore divided by the pixels of all iterations together.
    SourceIndexer indexer(plan);
    for (auto _ : state) {
        int64_t sum = 0;
        // Both widths are multiples of 64, so the last run ends exactly at the image's edge.
        // Another width would make setColumns ask for columns past it.
        for (int32_t x0 = 0; x0 < width; x0 += SourceIndexer::kMaxColumns) {
            // The columns must be set before the rows are asked for, since indexRow takes only y
            // and works on the current run.
            indexer.setColumns(x0, x0 + SourceIndexer::kMaxColumns);
            for (int32_t y = 0; y < height; ++y) {
                const SourceRow row = indexer.indexRow(y);
                // Only two values of each row are read, which uses the result without adding a sum
                // over every pixel to the time.
                sum += row.column[row.count - 1] + row.row[0];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    const double pixels = double(state.iterations()) * width * height;
    state.SetItemsProcessed(int64_t(pixels));
    state.counters["interpolated"] = double(indexer.interpolatedPixels()) / pixels;
    // Whatever the indexer did not count as cheap went to the exact mapping, so this share is the
    // remainder from 1.
    state.counters["exact"] = 1 - double(indexer.cheapPixels()) / pixels;
}
// The product of the lists gives six runs: three stages, read as range(0), at each of two widths,
// read as range(1).
BENCHMARK(BM_IndexerStage)
    ->ArgsProduct({{int(IndexStage::ScalarDouble), int(IndexStage::Avx2), int(IndexStage::Interpolated)}, {4096, 8192}})
    ->Unit(benchmark::kMillisecond);
