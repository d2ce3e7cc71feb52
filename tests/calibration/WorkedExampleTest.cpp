// The worked example: a 4096-wide texture and the start texts of the boxes.
// The search runs once; each test reads another side of what it showed.
#include "RecordingBoxes.h"
#include "calibration/CalibrationSearch.h"
#include "calibration/ReferenceObjects.h"
#include "commands/DecimalSeparator.h"
#include "projection/AngleInputs.h"
#include "projection/MapToSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace gyrelle::test {
namespace {

class WorkedExample : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        window = std::make_unique<RecordingBoxes>();
        // Set before the run, because the expected texts carry a decimal comma, as in "27,1".
        window->separator = DecimalSeparator(",");
        recordRun(*window, [](SearchPort& port) { CalibrationSearch(4096, port); });
    }
    static void TearDownTestSuite()
    {
        window.reset();
    }

    static const std::vector<std::string>& events() { return window->events; }

    // Index of the first event equal to e.
    static size_t indexOf(const std::string& e)
    {
        // Gives events().size() when nothing matches, so a caller must check the index or use it
        // as a loop start that then finds nothing.
        return size_t(std::find(events().begin(), events().end(), e) - events().begin());
    }

    static std::unique_ptr<RecordingBoxes> window;
};
std::unique_ptr<RecordingBoxes> WorkedExample::window;

TEST_F(WorkedExample, ReadsThePositionBoxesInOrderBeforeAnythingElse)
{
    const std::vector<std::string> first(events().begin(), events().begin() + 9);
    EXPECT_EQ(first, (std::vector<std::string>{"read textureObject1X", "read textureObject1Y", "read textureObject2X", "read textureObject2Y",
                                               "read referenceObject1X", "read referenceObject1Y", "read referenceObject2X",
                                               "read referenceObject2Y", "caption First pass:0%"}));
}

TEST_F(WorkedExample, CoarsePassEndsAtWholeDegreesWithOnePlusRootTwo)
{
    const size_t secondPass = indexOf("caption Second pass");
    ASSERT_LT(secondPass, events().size());
    std::vector<std::string> last; // the last improvement of the coarse pass
    // Each coarse improvement is five events in a row, ending with the repaint, and a later one
    // overwrites an earlier one.
    for (size_t i = 0; i < secondPass; ++i)
        if (events()[i].rfind("latitude=", 0) == 0)
            last.assign(events().begin() + long(i), events().begin() + long(i) + 5);
    // 1 + √2 is 2.414213562373095…, and the text keeps fourteen decimals without rounding up,
    // which would end it in 731.
    EXPECT_EQ(last, (std::vector<std::string>{"latitude=27", "longitude=123", "scroll=347",
                                              "distance=2,41421356237309", "refresh"}));
}

// Where each fine improvement happens, from the events: the longitude is told
// by the "Second pass" captions (one per step from 122.0), the latitude by the
// reads of the scroll box since that caption (one per step from 26.0).
TEST_F(WorkedExample, FinePassImprovesThreeTimesInOrder)
{
    std::vector<std::string> seen; // label text @ longitude step, latitude step
    // Both counters start at -1 so that the first caption and the first scroll read make them 0.
    // Longitude step 8 is then 122.0 + 0.8 = 122.8, and latitude step 11 is 26.0 + 1.1 = 27.1.
    int lonStep = -1;
    int latStep = -1;
    for (size_t i = indexOf("caption Second pass"); i < events().size(); ++i) {
        const std::string& e = events()[i];
        if (e == "caption Second pass") ++lonStep, latStep = -1;
        if (e == "read scroll") ++latStep;
        if (e.rfind("distance=", 0) == 0) seen.push_back(e + " @" + std::to_string(lonStep) + "," + std::to_string(latStep));
        // Fine improvements write only the distance, so the first latitude written after the
        // coarse pass belongs to the final result.
        if (e.rfind("latitude=", 0) == 0) break; // the result
    }
    // 122.8 / 27.1 twice (the scrolls 347.1 and 347.2, see the next test), then 122.9 / 27.1.
    EXPECT_EQ(seen, (std::vector<std::string>{"distance=2 @8,11", "distance=1 @8,11", "distance=0 @9,11"}));
}

TEST(WorkedExampleCandidates, FineDistancesRoundToTwoOneAndZero)
{
    // The last two numbers of each object are the point handed to MapToSource below.
    const ReferencePair objects{{2964, 1384, 1085, 1810}, {669, 1269, 1926, 554}};
    struct Case {
        int32_t lat, lon, scr;
        int64_t rounded;
    };
    // Angles are in tenths of a degree: 271 is 27.1.
    for (const Case c : {Case{271, 1228, 3471, 2}, Case{271, 1228, 3472, 1}, Case{271, 1229, 3471, 0}}) {
        const MappingSetup setup =
            MappingSetup::from(mappingGeometry(4096), fineAngleInputs(4096, c.lat, c.lon, c.scr));
        const Extended sum = xm::Add(
            objectDistance(objects.first, MapToSource(setup, 1085, 1810)),
            objectDistance(objects.second, MapToSource(setup, 1926, 554)));
        // The rounded sum is compared because the fine pass shows whole distances, unlike the
        // coarse pass.
        EXPECT_EQ(xm::Round(sum), c.rounded) << c.lat << " " << c.lon << " " << c.scr;
    }
}

TEST_F(WorkedExample, EndsWithTheResultInDegreesAndZeroDistance)
{
    const std::vector<std::string> tail(events().end() - 4, events().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"latitude=27,1", "longitude=122,9", "scroll=347,1",
                                              "caption Ready to project"}));
    // The closing events write no distance, so the label still holds the text of the last fine
    // improvement.
    EXPECT_EQ(window->distance, "0");
    EXPECT_TRUE(window->distanceShown);
    EXPECT_TRUE(window->distanceShown);
}

TEST_F(WorkedExample, CaptionsAndRepaintsFollowTheLongitudeSteps)
{
    std::vector<std::string> captions;
    size_t refreshes = 0;
    for (const std::string& e : events()) {
        if (e.rfind("caption ", 0) == 0) {
            EXPECT_EQ(refreshes, captions.size())
                << "a repaint closes every longitude step before the next caption";
            captions.push_back(e.substr(8));
        }
        if (e == "refresh") ++refreshes;
    }
    // 360 whole degrees, 21 tenths from 122.0 to 124.0, and the closing caption, which no repaint
    // follows. A wrong count stops the test here, before the fixed indexes below are used.
    ASSERT_EQ(captions.size(), 360u + 21u + 1u);
    EXPECT_EQ(refreshes, 360u + 21u);
    // Halves go to the even neighbour: 2.5 → 2, 7.5 → 8, 12.5 → 12.
    for (const auto& [step, text] : std::vector<std::pair<int, std::string>>{
             {0, "First pass:0%"}, {1, "First pass:0%"}, {2, "First pass:1%"}, {9, "First pass:2%"},
             {27, "First pass:8%"}, {45, "First pass:12%"}, {180, "First pass:50%"},
             {358, "First pass:99%"}, {359, "First pass:100%"}})
        EXPECT_EQ(captions[size_t(step)], text) << "longitude step " << step;
    // The table samples the percentages, such as step 359, where 99.72 shows as 100; this covers
    // the prefix of every coarse step.
    EXPECT_TRUE(std::all_of(captions.begin(), captions.begin() + 360,
                            [](const std::string& c) { return c.rfind("First pass:", 0) == 0; }));
    EXPECT_TRUE(std::all_of(captions.begin() + 360, captions.begin() + 381,
                            [](const std::string& c) { return c == "Second pass"; }));
    EXPECT_EQ(captions.back(), "Ready to project");
}

TEST_F(WorkedExample, FinePassReadsItsWindowsFromTheBoxesAtEachStep)
{
    std::vector<std::string> reads;
    // Starts one event early, because the longitude box is read once, just before the first
    // caption of the fine pass.
    for (size_t i = indexOf("caption Second pass") - 1; i < events().size(); ++i)
        if (events()[i].rfind("read ", 0) == 0) reads.push_back(events()[i]);
    ASSERT_EQ(reads.size(), 1u + 21u * (1u + 21u));
    EXPECT_EQ(reads[0], "read longitude");
    for (size_t lon = 0; lon < 21; ++lon) {
        // Each longitude step takes 22 reads, one of latitude and 21 of scroll: step 1 has its
        // latitude at index 23 and its scrolls at 24 to 44.
        EXPECT_EQ(reads[1 + lon * 22], "read latitude");
        for (size_t lat = 0; lat < 21; ++lat) EXPECT_EQ(reads[1 + lon * 22 + 1 + lat], "read scroll");
    }
}

} // namespace
} // namespace gyrelle::test
