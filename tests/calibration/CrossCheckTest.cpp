// The fast search against the straight loop: on small textures, random
// positions and parts of the whole-degree grid, every read, write, caption,
// repaint and failure must come out the same and in the same order. Small
// widths give many candidates of equal distance, so ties are decided in every
// run; the grids reach the poles, both ends of the longitudes and scrolls,
// and pre-maps that fault.
#include "RecordingBoxes.h"
#include "calibration/CalibrationSearch.h"
#include "commands/NumberText.h"

#include <gtest/gtest.h>

#include <random>

namespace gyrelle::test {
namespace {

struct SearchSetup {
    int32_t width;
    CoarseGrid grid;
    std::array<int32_t, 8> positions; // texture positions, then reference positions
};

void expectSameRun(const SearchSetup& s, const std::string& name)
{
    RecordingBoxes plain;
    RecordingBoxes fast;
    for (RecordingBoxes* w : {&plain, &fast})
        for (size_t i = 0; i < 8; ++i) w->boxes[3 + i] = IntToStr(s.positions[i]);
    recordRun(plain, [&](SearchPort& w) { PlainCalibrationSearch(s.width, w, s.grid); });
    recordRun(fast, [&](SearchPort& w) { CalibrationSearch(s.width, w, s.grid); });
    ASSERT_EQ(fast.events.size(), plain.events.size()) << name;
    for (size_t i = 0; i < plain.events.size(); ++i)
        ASSERT_EQ(fast.events[i], plain.events[i]) << name << ", event " << i;
    // A run that shows nothing of the search would compare equal for nothing.
    EXPECT_FALSE(plain.eventsStartingWith("distance=").empty() && plain.eventsStartingWith("throw").empty())
        << name;
}

TEST(CrossCheck, RandomPositionsOnSmallTexturesShowTheSameRun)
{
    std::mt19937 random(20240611);
    const int32_t widths[] = {4, 5, 6, 7, 8, 11, 16, 30, 64, 101, 360, 1000};
    for (const int32_t width : widths) {
        const int32_t height = width / 2;
        auto pick = [&](int32_t low, int32_t high) {
            return std::uniform_int_distribution<int32_t>(low, high)(random);
        };
        SearchSetup s{width, {}, {}};
        // Texture positions mostly inside the texture, now and then just outside.
        for (size_t i = 0; i < 4; ++i)
            s.positions[i] = (i % 2 == 0) ? pick(-2, width + 1) : pick(-2, height + 1);
        for (size_t i = 4; i < 8; ++i)
            s.positions[i] = (i % 2 == 0) ? pick(0, width - 1) : pick(0, height - 1);
        const int32_t lon = pick(0, 356);
        const int32_t lat = pick(-90, 80);
        const int32_t scr = pick(0, 300);
        s.grid = {lon, lon + 3, lat, lat + 10, scr, scr + 59};
        expectSameRun(s, "width " + std::to_string(width) + " lon " + std::to_string(lon) + " lat "
                             + std::to_string(lat) + " scr " + std::to_string(scr));
    }
}

// The grid's edges: longitude 0 and 359, latitudes ±90, scroll 0 and 359;
// and all longitudes over a few latitudes and scrolls.
TEST(CrossCheck, GridEdgesShowTheSameRun)
{
    const std::array<int32_t, 8> start = {2964, 1384, 669, 1269, 1085, 1810, 1926, 554};
    for (const SearchSetup& s : {
             SearchSetup{4096, {0, 2, 80, 90, 0, 40}, start},
             SearchSetup{4096, {357, 359, -90, -80, 320, 359}, start},
             // Every longitude, so the best distance falls through the pass.
             SearchSetup{4096, {0, 359, 25, 28, 344, 349}, start},
             SearchSetup{101, {0, 359, 20, 22, 0, 29}, {70, 12, 5, 40, 33, 9, 90, 44}},
             SearchSetup{64, {0, 1, -90, 90, 0, 179}, {10, 3, 50, 28, 33, 0, 12, 31}},
             SearchSetup{10, {120, 121, -90, 90, 180, 359}, {3, 1, 7, 4, 0, 0, 9, 4}},
         })
        expectSameRun(s, "width " + std::to_string(s.width));
}

// Widths below 4 fail at the first mapping; far positions leave the fast
// pass's range and go the straight way.
TEST(CrossCheck, FailuresAndFallBacksShowTheSameRun)
{
    for (const SearchSetup& s : {
             SearchSetup{1, {0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
             SearchSetup{2, {0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 1, 0, 0}},
             SearchSetup{3, {0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 0, 1, 1}},
             SearchSetup{3, {0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 1, 0}},
             SearchSetup{64, {0, 1, 0, 3, 0, 20}, {2000000000, 3, 50, 28, 33, 0, 12, 31}},
             SearchSetup{64, {0, 1, 0, 3, 0, 20}, {10, -2000000000, 50, 28, 33, 0, 12, 31}},
         })
        expectSameRun(s, "width " + std::to_string(s.width));
}

// The first object's reference position at row latitude 9° is carried
// exactly onto the south pole at longitude 0, latitude −9, scroll 180; the
// search goes on past it.
TEST(CrossCheck, ObjectCarriedOntoAPoleShowsTheSameRun)
{
    expectSameRun({3600, {0, 1, -10, -8, 178, 182}, {2964, 1384, 669, 1269, 0, 810, 1926, 554}},
                  "pole");
}

} // namespace
} // namespace gyrelle::test
