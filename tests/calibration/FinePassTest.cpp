// The fine pass's windows and its rounding, with distances made up per
// candidate, and whole searches whose coarse best cannot be improved.
#include "RecordingBoxes.h"
#include "calibration/CalibrationSearch.h"
#include "calibration/FinePass.h"
#include "calibration/ReferenceObjects.h"
#include "commands/DecimalSeparator.h"
#include "commands/NumberText.h"
#include "projection/AngleInputs.h"
#include "projection/MapToSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace gyrelle::test {
namespace {

using Tenths = std::tuple<int32_t, int32_t, int32_t>; // latitude, longitude, scroll

// The windows are not clamped: beyond ±90, below 0 and past 360.
TEST(FinePass, WindowsReachBeyondEveryAngleRangeInLoopOrder)
{
    RecordingBoxes window;
    window.box(ComputeBox::Latitude) = "90";
    window.box(ComputeBox::Longitude) = "0";
    window.box(ComputeBox::Scroll) = "359";
    BestCandidate best{16384.0, 0, 0, 0};
    std::vector<Tenths> visited;
    BoxesSearchPort port(window, window.separator);
    finePass(port, best, [&](int32_t lat, int32_t lon, int32_t scr) {
        visited.emplace_back(lat, lon, scr);
        return Extended(20000);
    });
    ASSERT_EQ(visited.size(), 21u * 21u * 21u);
    EXPECT_EQ(visited.front(), Tenths(890, -10, 3580));
    EXPECT_EQ(visited[1], Tenths(890, -10, 3581));
    EXPECT_EQ(visited[21], Tenths(891, -10, 3580));
    EXPECT_EQ(visited[21 * 21], Tenths(890, -9, 3580));
    EXPECT_EQ(visited.back(), Tenths(910, 10, 3600));
}

// Distances round to the nearest integer, halves to even, before they are
// compared; the first of equal rounded distances stays the best.
TEST(FinePass, RoundedDistancesImproveOnlyWhenStrictlyBelow)
{
    RecordingBoxes window;
    window.separator = DecimalSeparator(",");
    window.box(ComputeBox::Latitude) = "45";
    window.box(ComputeBox::Longitude) = "-1";
    window.box(ComputeBox::Scroll) = "0";
    BestCandidate best{3.7, 450, -10, 0};
    const std::map<Tenths, Extended> made = {
        {{440, -20, -10}, 3.6L},  // rounds to 4: not below 3.7
        {{440, -20, -9}, 2.5L},   // rounds to 2: an improvement
        {{440, -20, -8}, 1.5L},   // rounds to 2 as well: a tie
        {{455, -5, 5}, 0.5L},     // rounds to 0
        {{456, -5, 5}, 0.25L},    // 0 again: the first one stays
    };
    BoxesSearchPort port(window, window.separator);
    finePass(port, best, [&](int32_t lat, int32_t lon, int32_t scr) {
        const auto at = made.find({lat, lon, scr});
        return at == made.end() ? Extended(100) : at->second;
    });
    EXPECT_EQ(window.eventsStartingWith("distance="), (std::vector<std::string>{"distance=2", "distance=0"}));
    EXPECT_EQ(std::tie(best.distance, best.latitude, best.longitude, best.scroll),
              std::make_tuple(0.0, 455, -5, 5));
    showResult(port, best);
    EXPECT_EQ(std::vector<std::string>(window.boxes.begin(), window.boxes.begin() + 3),
              (std::vector<std::string>{"45,5", "-0,5", "0,5"}));
}

// Texture positions exactly where a whole-degree candidate maps the reference
// positions: the coarse best is 0, the fine pass cannot beat it, and the
// result stays in whole degrees.
RecordingBoxes& withPositions(RecordingBoxes& window, SourcePixel a, SourcePixel b,
                               SourcePixel refA, SourcePixel refB)
{
    const int32_t values[] = {a.column, a.row, b.column, b.row, refA.column, refA.row, refB.column, refB.row};
    for (size_t i = 0; i < 8; ++i) window.boxes[3 + i] = IntToStr(values[i]);
    return window;
}

// Where the worked example's coarse pass leaves both objects (27°, 123°, 347°);
// a scan of every earlier candidate finds none that maps both exactly.
TEST(ZeroCoarseBest, WorkedExampleLandingIsLeftInWholeDegrees)
{
    RecordingBoxes window;
    withPositions(window, {2963, 1383}, {669, 1270}, {1085, 1810}, {1926, 554});
    recordRun(window, [](SearchPort& w) { CalibrationSearch(4096, w); });
    EXPECT_EQ(std::vector<std::string>(window.boxes.begin(), window.boxes.begin() + 3),
              (std::vector<std::string>{"27", "123", "347"}));
    EXPECT_EQ(window.eventsStartingWith("distance=").back(), "distance=0");
    EXPECT_EQ(window.events.back(), "caption Ready to project");
    const auto secondPass = std::find(window.events.begin(), window.events.end(), "caption Second pass");
    EXPECT_EQ(std::count_if(secondPass, window.events.end(),
                            [](const std::string& e) { return e.rfind("distance=", 0) == 0; }),
              0);
}

// On an 8-wide texture many candidates map both objects exactly; the first of
// them in loop order (longitude, then latitude from −90, then scroll) wins.
TEST(ZeroCoarseBest, FirstOfManyExactCandidatesWins)
{
    const int32_t width = 8;
    const CoarseGrid grid{0, 3};
    const SourcePixel refA{3, 2};
    const SourcePixel refB{6, 1};
    const MappingGeometry geometry = mappingGeometry(width);
    auto mapped = [&](int32_t lat, int32_t lon, int32_t scr) {
        const MappingSetup s = MappingSetup::from(geometry, coarseAngleInputs(width, lat, lon, scr));
        return std::make_pair(MapToSource(s, refA.column, refA.row), MapToSource(s, refB.column, refB.row));
    };
    const auto target = mapped(30, 2, 100);
    Tenths first{};
    int hits = 0;
    for (int32_t lon = 0; lon <= 3 && hits == 0; ++lon)
        for (int32_t lat = -90; lat <= 90; ++lat)
            for (int32_t scr = 0; scr < 360; ++scr)
                if (mapped(lat, lon, scr) == target && hits++ == 0) first = {lat, lon, scr};
    ASSERT_GT(hits, 1) << "meant as a tie";

    RecordingBoxes window;
    withPositions(window, target.first, target.second, refA, refB);
    recordRun(window, [&](SearchPort& w) { CalibrationSearch(width, w, grid); });
    const auto [lat, lon, scr] = first;
    EXPECT_EQ(std::vector<std::string>(window.boxes.begin(), window.boxes.begin() + 3),
              (std::vector<std::string>{IntToStr(lat), IntToStr(lon), IntToStr(scr)}));
    EXPECT_EQ(window.distance, "0");
}

// An object carried exactly onto a texture pole no longer stops the search.
TEST(PoleCandidate, SearchRunsToItsEnd)
{
    RecordingBoxes window;
    window.box(ComputeBox::ReferenceObject1X) = "0";
    window.box(ComputeBox::ReferenceObject1Y) = "810";
    recordRun(window, [](SearchPort& w) { CalibrationSearch(3600, w); });
    EXPECT_EQ(window.events.back(), "caption Ready to project");
    EXPECT_EQ(window.eventsStartingWith("refresh").size(), 360u + 21u);

    // The candidate itself: row latitude 9° onto the south pole.
    const MappingSetup s = MappingSetup::from(mappingGeometry(3600), coarseAngleInputs(3600, -9, 0, 180));
    EXPECT_EQ(MapToSource(s, 0, 810).row, 1799);
}

} // namespace
} // namespace gyrelle::test
