// "Compute" over its boxes: where each failure stops it and what it leaves
// behind, with every box read on the way.
#include "../calibration/RecordingBoxes.h"
#include "calibration/CalibrationSearch.h"
#include "commands/DecimalSeparator.h"

#include <gtest/gtest.h>

namespace gyrelle::test {
namespace {

const std::vector<std::string> kPositionReads = {
    "read textureObject1X",   "read textureObject1Y",   "read textureObject2X",
    "read textureObject2Y",   "read referenceObject1X", "read referenceObject1Y",
    "read referenceObject2X", "read referenceObject2Y"};

std::vector<std::string> plus(std::vector<std::string> events, std::initializer_list<std::string> more)
{
    events.insert(events.end(), more);
    return events;
}

struct FailureCase {
    const char* name;
    int32_t width;
    std::vector<std::pair<ComputeBox, std::string>> texts;
    std::vector<std::string> events; // everything the search does, up to its failure
    // Tests are listed by the case's name, not by its bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class Failures : public ::testing::TestWithParam<FailureCase> {};

// Each case runs the command's search and the straight loop alike.
TEST_P(Failures, StopWhereTheyArise)
{
    const FailureCase& c = GetParam();
    for (const bool fast : {true, false}) {
        RecordingBoxes window;
        for (const auto& [box, text] : c.texts) window.box(box) = text;
        const auto before = window.boxes;
        recordRun(window, [&](SearchPort& w) {
            fast ? CalibrationSearch(c.width, w) : PlainCalibrationSearch(c.width, w);
        });
        EXPECT_EQ(window.events, c.events) << (fast ? "fast" : "plain");
        EXPECT_EQ(window.boxes, before) << "nothing is written before these failures";
        EXPECT_FALSE(window.distanceShown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Search, Failures,
    ::testing::Values(
        FailureCase{"WidthZero", 0, {}, {"throw Division par zéro en virgule flottante"}},
        FailureCase{"BadPositionBox", 4096, {{ComputeBox::TextureObject2Y, "12a"}},
                    {"read textureObject1X", "read textureObject1Y", "read textureObject2X", "read textureObject2Y",
                     "throw '12a' n'est pas une valeur entière correcte"}},
        FailureCase{"EmptyPositionBox", 4096, {{ComputeBox::ReferenceObject2Y, ""}},
                    plus(kPositionReads, {"throw '' n'est pas une valeur entière correcte"})},
        // Q = 0: the row latitude of row 0 is 0/0, of any other row x/0.
        FailureCase{"WidthThreeRowZero", 3, {{ComputeBox::ReferenceObject1Y, "0"}},
                    plus(kPositionReads, {"caption First pass:0%",
                                          "throw Opération en virgule flottante incorrecte"})},
        FailureCase{"WidthThreeOtherRow", 3, {{ComputeBox::ReferenceObject1Y, "1"}},
                    plus(kPositionReads, {"caption First pass:0%",
                                          "throw Division par zéro en virgule flottante"})},
        FailureCase{"WidthOne", 1, {},
                    plus(kPositionReads, {"caption First pass:0%",
                                          "throw Division par zéro en virgule flottante"})},
        // Only the first object's row decides: its mapping comes first.
        FailureCase{"WidthTwoSecondRowZero", 2, {{ComputeBox::ReferenceObject1Y, "1"}, {ComputeBox::ReferenceObject2Y, "0"}},
                    plus(kPositionReads, {"caption First pass:0%",
                                          "throw Division par zéro en virgule flottante"})}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Texture rows far beyond any source row: no whole-degree candidate comes
// below 16384, so the angle boxes keep their texts into the fine pass.
class NothingBelowTheBound : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.separator = DecimalSeparator(",");
        window.box(ComputeBox::TextureObject1Y) = "100000";
        window.box(ComputeBox::TextureObject2Y) = "100000";
    }

    void run() { recordRun(window, [](SearchPort& w) { CalibrationSearch(4096, w); }); }

    RecordingBoxes window;
};

TEST_F(NothingBelowTheBound, UnreadableLongitudeStopsAfterTheCoarsePass)
{
    run();
    EXPECT_EQ(window.events.back(), "throw '122,9' n'est pas une valeur entière correcte");
    EXPECT_EQ(window.caption, "First pass:100%");
    EXPECT_EQ(window.eventsStartingWith("refresh").size(), 360u);
    EXPECT_EQ(window.boxes[0], "27,1");
    EXPECT_FALSE(window.distanceShown);
}

TEST_F(NothingBelowTheBound, UnreadableLatitudeStopsInTheFirstFineStep)
{
    window.box(ComputeBox::Longitude) = "122";
    run();
    const std::vector<std::string> tail(window.events.end() - 4, window.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"read longitude", "caption Second pass", "read latitude",
                                              "throw '27,1' n'est pas une valeur entière correcte"}));
}

TEST_F(NothingBelowTheBound, UnreadableScrollStopsInTheFirstFineStep)
{
    window.box(ComputeBox::Longitude) = "122";
    window.box(ComputeBox::Latitude) = "-3";
    run();
    EXPECT_EQ(window.events.back(), "throw '347,1' n'est pas une valeur entière correcte");
    EXPECT_EQ(window.caption, "Second pass");
}

// Integer texts are searched around; finding nothing there either, the
// search has no result to give: it fails where the result would be written,
// and the angle boxes keep what they held.
TEST_F(NothingBelowTheBound, IntegerTextsAreSearchedAroundAndEndInAFailure)
{
    window.box(ComputeBox::Latitude) = "10";
    window.box(ComputeBox::Longitude) = "20";
    window.box(ComputeBox::Scroll) = "30";
    const auto before = window.boxes;
    run();
    EXPECT_EQ(window.eventsStartingWith("caption Second pass").size(), 21u);
    EXPECT_EQ(window.eventsStartingWith("read scroll").size(), 21u * 21u);
    const std::vector<std::string> tail(window.events.end() - 2, window.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "refresh", "throw no rotation brings the objects within 16384 pixels of their texture positions"}));
    EXPECT_EQ(window.boxes, before);
    EXPECT_EQ(window.caption, "Second pass");
    EXPECT_FALSE(window.distanceShown);
}

} // namespace
} // namespace gyrelle::test
