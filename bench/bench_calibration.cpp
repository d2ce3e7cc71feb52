// The "Compute" search on the worked example (a 4096-wide texture, the start
// positions of the window), both passes: the search as the command runs it, and the
// straight loop it is held to. The straight loop over the whole sphere takes
// about a minute, so it runs over the first few longitude steps only (every
// step costs the same: 181 × 360 candidates, two full mappings each) and the
// whole-sphere time is extrapolated: see the "whole_sphere_s" counter.
#include "calibration/CalibrationSearch.h"

#include <benchmark/benchmark.h>

#include <array>

using namespace gyrelle;

namespace {

constexpr int32_t kWidth = 4096;

// Starts from 27, 123, 347 and keeps the angles each improvement shows, as
// the window's boxes would.
class QuietPort : public SearchPort {
public:
    std::array<int32_t, 3> centre = {27, 123, 347};
    std::array<Extended, 3> result{};

    ReferencePair readObjects() override { return {{2964, 1384, 1085, 1810}, {669, 1269, 1926, 554}}; }
    int32_t readCentre(SearchAngle angle) override { return centre[size_t(angle)]; }
    void showStage(SearchStage, int64_t) override {}
    void showCoarseBest(int32_t latitude, int32_t longitude, int32_t scroll, double) override
    {
        centre = {latitude, longitude, scroll};
    }
    void showDistance(double) override {}
    void showResult(Extended latitude, Extended longitude, Extended scroll) override
    {
        result = {latitude, longitude, scroll};
    }
    void refresh() override {}
};

void BM_Search(benchmark::State& state)
{
    for (auto _ : state) {
        QuietPort port;
        CalibrationSearch(kWidth, port);
        benchmark::DoNotOptimize(port.result);
    }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The fast search over the same few longitude steps as the straight one below.
void BM_SearchFirstLongitudes(benchmark::State& state)
{
    const int32_t steps = int32_t(state.range(0));
    for (auto _ : state) {
        QuietPort port;
        CalibrationSearch(kWidth, port, CoarseGrid{0, steps - 1});
        benchmark::DoNotOptimize(port.result);
    }
}
BENCHMARK(BM_SearchFirstLongitudes)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainSearchFirstLongitudes(benchmark::State& state)
{
    const int32_t steps = int32_t(state.range(0));
    for (auto _ : state) {
        QuietPort port;
        PlainCalibrationSearch(kWidth, port, CoarseGrid{0, steps - 1});
        benchmark::DoNotOptimize(port.result);
    }
    // Seconds for all 360 steps: this run's time scaled by 360 / steps. The fine
    // pass (about 20 ms) is scaled with it, so the figure errs a little high.
    state.counters["whole_sphere_s"] =
        benchmark::Counter(steps / 360.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainSearchFirstLongitudes)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
