// The "Compute" search on the worked example (a 4096-wide texture, the start
// texts of the boxes), both passes: the search as the command runs it, and the
// straight loop it is held to. The straight loop over the whole sphere takes
// about a minute, so it runs over the first few longitude steps only (every
// step costs the same: 181 × 360 candidates, two full mappings each) and the
// whole-sphere time is extrapolated: see the "whole_sphere_s" counter.
#include "calibration/CalibrationSearch.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

using namespace gyrelle;

namespace {

constexpr int32_t kWidth = 4096;

class QuietWindow : public SearchWindow {
public:
    std::array<std::string, 11> boxes = {"27", "123", "347", "2964", "1384", "669",
                                         "1269", "1085", "1810", "1926", "554"};
    std::string text(SearchBox box) override { return boxes[size_t(box)]; }
    void setText(SearchBox box, const std::string& text) override { boxes[size_t(box)] = text; }
    void setLabelText(SearchLabel, const std::string&) override {}
    void showLabel(SearchLabel) override {}
    void setCaption(const std::string&) override {}
    void refresh() override {}
};

void BM_Search(benchmark::State& state)
{
    for (auto _ : state) {
        QuietWindow window;
        CalibrationSearch(kWidth, window);
        benchmark::DoNotOptimize(window.boxes);
    }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The fast search over the same few longitude steps as the straight one below.
void BM_SearchFirstLongitudes(benchmark::State& state)
{
    const int32_t steps = int32_t(state.range(0));
    for (auto _ : state) {
        QuietWindow window;
        CalibrationSearch(kWidth, window, CoarseGrid{0, steps - 1});
        benchmark::DoNotOptimize(window.boxes);
    }
}
BENCHMARK(BM_SearchFirstLongitudes)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainSearchFirstLongitudes(benchmark::State& state)
{
    const int32_t steps = int32_t(state.range(0));
    for (auto _ : state) {
        QuietWindow window;
        PlainCalibrationSearch(kWidth, window, CoarseGrid{0, steps - 1});
        benchmark::DoNotOptimize(window.boxes);
    }
    // Seconds for all 360 steps: this run's time scaled by 360 / steps. The fine
    // pass (about 20 ms) is scaled with it, so the figure errs a little high.
    state.counters["whole_sphere_s"] =
        benchmark::Counter(steps / 360.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainSearchFirstLongitudes)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
