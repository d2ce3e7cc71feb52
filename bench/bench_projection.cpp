// The projection loop in memory at the two usual texture sizes: the plain
// exact loop on one core against the loop as the command runs it.
#include "platform/Picture.h"
#include "projection/AngleInputs.h"
#include "projection/ProjectionKernel.h"

#include <benchmark/benchmark.h>

using namespace gyrelle;

static void Project(benchmark::State& state, unsigned threads, bool fast)
{
    const int32_t width = int32_t(state.range(0));
    Bitmap texture = Bitmap::filled(width, width / 2, 24, kBlack);
    for (int32_t y = 0; y < width / 2; ++y)
        for (size_t i = 0; i < size_t(width) * 3; ++i) texture.row(y)[i] = uint8_t(i * 7 + y);
    Picture source;
    source.setBitmap(texture);
    Picture output = source;
    const MappingSetup setup =
        MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, 27.1, 122.9, 347.1L));
    for (auto _ : state) ProjectPixels(setup, source, output, {}, {threads, fast ? IndexStage::Fastest : IndexStage::Exact});
    state.SetItemsProcessed(state.iterations() * int64_t(width) * (width / 2));
}

static void BM_ProjectCommand(benchmark::State& state) { Project(state, 0, true); }
static void BM_ProjectExactBothCores(benchmark::State& state) { Project(state, 0, false); }
static void BM_ProjectFastOneCore(benchmark::State& state) { Project(state, 1, true); }

BENCHMARK(BM_ProjectCommand)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectFastOneCore)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectExactBothCores)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A texture of one row: only that row of the output exists, so the work is W
// mappings however wide, not W × W div 2. A 50,000,000 × 1 texture takes
// 150 MB and a few seconds.
static void BM_ProjectOneRowTexture(benchmark::State& state)
{
    const int32_t width = int32_t(state.range(0));
    Bitmap texture = Bitmap::filled(width, 1, 24, kBlack);
    for (size_t i = 0; i < size_t(width) * 3; ++i) texture.row(0)[i] = uint8_t(i * 7);
    Picture source;
    source.setBitmap(texture);
    Picture output = source;
    const MappingSetup setup =
        MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, 27.1, 122.9, 347.1L));
    for (auto _ : state) ProjectPixels(setup, source, output, {}, {});
    state.SetItemsProcessed(state.iterations() * int64_t(width));
}

BENCHMARK(BM_ProjectOneRowTexture)->Arg(65535)->Arg(50000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
