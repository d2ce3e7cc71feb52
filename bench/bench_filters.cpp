// The filtered projection in memory at 4096 × 2048, one core, against the
// exact nearest loop on one core, and the mapping alone: where the time goes.
// Filter16 and Filter32: the samplers on 16-bit and on float samples.
#include "platform/Picture.h"
#include "projection/AngleInputs.h"
#include "projection/ProjectionKernel.h"
#include "projection/filters/FilterSampler.h"
#include "projection/filters/FilteredBitmap.h"
#include "projection/filters/SamplingMap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace gyrelle;

namespace {

constexpr int32_t kWidth = 4096;

// The picture is a function-local static, so the first call builds it and later calls return the
// same object by reference. The benchmarks here that read a texture share it and must leave it
// unchanged.
const Picture& texture()
{
    static const Picture picture = [] {
        Bitmap b = Bitmap::filled(kWidth, kWidth / 2, 24, kBlack);
        // Each byte keeps only the low 8 bits of i * 7 + y, so neighbouring bytes and rows differ.
        // In row 1, byte 100 is 701 mod 256 = 189.
        for (int32_t y = 0; y < kWidth / 2; ++y)
            for (size_t i = 0; i < size_t(kWidth) * 3; ++i) b.row(y)[i] = uint8_t(i * 7 + y);
        Picture p;
        p.setBitmap(std::move(b));
        return p;
    }();
    return picture;
}

// BENCH_LAT=90 turns nothing: the texture is then read in order, which
// separates the arithmetic from the waits for memory.
MappingSetup setup()
{
    // The environment is read once, on the first call, so one process measures one latitude
    // throughout. Text that atof cannot parse counts as 0, not as the default.
    static const double lat = std::getenv("BENCH_LAT") ? std::atof(std::getenv("BENCH_LAT")) : 27.1;
    return MappingSetup::from(mappingGeometry(kWidth), projectionAngleInputs(kWidth, lat, 122.9, 347.1L));
}

void Filter(benchmark::State& state, FilterKind filter, int32_t outputWidth)
{
    // setup() is called inside the loop, so every iteration also pays for deriving the mapping
    // terms. FilterDeep builds its mapping before the loop instead.
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectFilteredBitmap(setup(), texture(), filter, {outputWidth, outputWidth / 2}, {}, 1));
    // The rate counts output pixels, not texture pixels. For the 1024-wide run that is 1024 × 512
    // = 524,288 an iteration, although the texture holds 16 times as many.
    state.SetItemsProcessed(state.iterations() * int64_t(outputWidth) * (outputWidth / 2));
}

// The same through the samplers alone, from 16-bit RGB samples (a deep PNG
// or TIFF) into 16-bit rows, or from float RGB samples (a float TIFF, every
// sample finite) into float rows.
template <typename Sample>
void FilterDeep(benchmark::State& state, FilterKind filter)
{
    constexpr int32_t rows = kWidth / 2;
    // The sample type follows from the size alone: two bytes mean U16 and anything else F32, so
    // the template fits only uint16_t and float.
    constexpr SampleType type = sizeof(Sample) == 2 ? SampleType::U16 : SampleType::F32;
    // The stride is in bytes, not samples: 4096 × 3 × 2 = 24,576 for 16-bit rows and twice that
    // for float.
    const size_t stride = size_t(kWidth) * 3 * sizeof(Sample);
    // Each instantiation has its own static vector, filled once and shared by the benchmarks of
    // that sample type.
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> v(size_t(kWidth) * 3 * rows);
        for (size_t i = 0; i < v.size(); ++i) {
            // The product is formed in size_t, and the level is its bits 7 to 22, which scatters
            // neighbouring samples over the whole 16-bit range. For i = 1 that gives 20,737,779
            // mod 65,536 = 28,403, or about 0.433 as a float.
            const uint16_t level = uint16_t(i * 2654435761u >> 7);
            v[i] = sizeof(Sample) == 2 ? Sample(level) : Sample(level / 65535.0f);
        }
        return v;
    }();
    std::vector<Sample> out(samples.size());
    RasterView view{reinterpret_cast<const uint8_t*>(samples.data()), stride, kWidth, rows, 3, type};
    // The scan for non-finite values runs before the loop, so its cost stays out of the timing.
    // The 16-bit instantiation does not compile this line.
    if constexpr (type == SampleType::F32) view.allFinite = HoldsOnlyFiniteSamples(view);
    const RasterTarget target{reinterpret_cast<uint8_t*>(out.data()), stride, kWidth, rows, 3, type};
    const SamplingMap mapping(setup(), {kWidth, rows}, {kWidth, rows});
    for (auto _ : state) {
        FilterRows(mapping, view, filter, target, 0, rows);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * rows);
}

void Filter16(benchmark::State& state, FilterKind filter) { FilterDeep<uint16_t>(state, filter); }
void Filter32(benchmark::State& state, FilterKind filter) { FilterDeep<float>(state, filter); }

void BM_NearestExact(benchmark::State& state)
{
    // Copying the texture gives the output the size and format it needs before the loop starts.
    Picture output = texture();
    for (auto _ : state) ProjectPixels(setup(), texture(), output, {}, {1, IndexStage::Fastest, nullptr});
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * (kWidth / 2));
}

void BM_Mapping(benchmark::State& state)
{
    const SamplingMap mapping(setup(), {kWidth, kWidth / 2}, {kWidth, kWidth / 2});
    std::vector<double> tx(kWidth), ty(kWidth);
    std::vector<Footprint> f(kWidth);
    // Argument 0 passes a null footprint pointer and argument 1 a real buffer, so the gap between
    // the two runs is the price of the footprints. The buffers hold one row, which each mapRow
    // call overwrites.
    const bool footprints = state.range(0) != 0;
    for (auto _ : state)
        for (int32_t y = 0; y < kWidth / 2; ++y) mapping.mapRow(y, tx.data(), ty.data(), footprints ? f.data() : nullptr);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * (kWidth / 2));
}

} // namespace

BENCHMARK(BM_NearestExact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mapping)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The output is 4000 wide against a 4096-wide texture, so this run also changes the scale. The
// bilinear, bicubic, lanczos3 and area captures below keep the texture's width.
BENCHMARK_CAPTURE(Filter, nearest, FilterKind::Nearest, 4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Filter, bilinear, FilterKind::Bilinear, kWidth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Filter, bicubic, FilterKind::Bicubic, kWidth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Filter, lanczos3, FilterKind::Lanczos3, kWidth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Filter, area, FilterKind::Area, kWidth)->Unit(benchmark::kMillisecond)->UseRealTime();
// The output shrinks by 4 each way, so an output pixel stands for about 16 texture pixels, where
// the run above has one for one.
BENCHMARK_CAPTURE(Filter, area_to_1024, FilterKind::Area, 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Filter16, bilinear, FilterKind::Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Filter16, bicubic, FilterKind::Bicubic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Filter16, area, FilterKind::Area)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Filter32, bicubic, FilterKind::Bicubic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Filter32, area, FilterKind::Area)->Unit(benchmark::kMillisecond)->UseRealTime();
