#pragma once
// The projection cases every front end must agree on: failures, captions,
// widths 1 to 3, a latitude beyond 90, a second run, an unwritable folder, a
// palette and a taller texture. Each front end has a driver that sets a case up
// its own way (a picture or a texture file; boxes or arguments), runs it and
// reports what the user got; expectProjection compares that with what the case
// expects, worked out from the mapping alone.
#include "commands/ProjectCommand.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "projection/MapToSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gyrelle::test {

// Where a run ends.
enum class ProjectionEnd {
    BeforePixels,  // a text, or no texture: no caption, no pixel, no file
    AtFirstPixel,  // "0%" shown, no pixel written, no file
    Saved,         // every caption, every pixel, the file
    AtSave,        // every caption and pixel, no file: the folder cannot be written
};

struct ProjectionCase {
    const char* name;
    int32_t width, height;
    int bitCount;
    AngleTexts angles; // with "." as the decimal separator
    ProjectionEnd end = ProjectionEnd::Saved;
    std::string error = {};                  // the exception's message where `end` is a failure before the save
    std::optional<AngleTexts> earlierAngles = {}; // a run with these angles comes first, on the same texture

    friend void PrintTo(const ProjectionCase& c, std::ostream* os) { *os << c.name; }
};

inline const AngleTexts kStartAngles{"27.1", "122.9", "347.1"};

inline const std::vector<ProjectionCase>& ProjectionCases()
{
    using E = ProjectionEnd;
    static const std::vector<ProjectionCase> cases = {
        {"StartAngles", 64, 32, 24, kStartAngles},
        {"CaptionsAtWidthEightEndOnEightyEight", 8, 4, 24, kStartAngles},
        {"NegativeLongitudeAndAFractionalScroll", 64, 40, 24, {"-30", "-10", "12.5"}},
        {"LatitudeNinety", 64, 40, 24, {"90", "0", "0"}},
        {"HugeLongitudeAndNegativeScroll", 64, 40, 24, {"9", "1e9", "-700"}},
        {"LatitudeBeyondNinetyBlackensTheFirstRow", 64, 32, 24, {"100", "0", "0"}},
        {"PaletteKeepsDepthAndColourTable", 32, 16, 8, kStartAngles},
        {"TallerTextureKeepsItsLowerRows", 24, 20, 24, kStartAngles},
        {"WidthOneWritesNoPixel", 1, 3, 24, kStartAngles},
        {"SecondRunEqualsASingleRun", 48, 24, 24, {"60", "-200", "100"}, E::Saved, "",
         AngleTexts{"-40", "33", "5"}},
        {"UnwritableFolder", 32, 16, 24, kStartAngles, E::AtSave},
        {"WidthTwo", 2, 1, 24, kStartAngles, E::AtFirstPixel, EInvalidFloatOperation().message()},
        {"WidthThree", 3, 1, 24, kStartAngles, E::AtFirstPixel, EInvalidFloatOperation().message()},
        {"NoTextureScrollNotRead", 0, 0, 24, {"0", "0", "x"}, E::BeforePixels, EZeroDivide().message()},
        {"LatitudeText", 16, 8, 24, {"27,1", "0", "0"}, E::BeforePixels, messages::notAFloat("27,1")},
        {"LongitudeText", 16, 8, 24, {"0", "", "0"}, E::BeforePixels, messages::notAFloat("")},
        {"ScrollText", 16, 8, 24, {"0", "0", "x"}, E::BeforePixels, messages::notAFloat("x")},
        {"LatitudeBeyondADouble", 16, 8, 24, {"1e400", "0", "0"}, E::BeforePixels, EOverflow().message()},
        {"ScrollBeyondADoubleInRadians", 16, 8, 24, {"0", "0", "2e310"}, E::BeforePixels,
         EOverflow().message()},
        {"LongitudePastTheTruncation", 16, 8, 24, {"0", "1e30", "0"}, E::AtFirstPixel,
         EInvalidFloatOperation().message()},
    };
    return cases;
}

inline std::string ProjectionCaseName(const ::testing::TestParamInfo<ProjectionCase>& info)
{
    return info.param.name;
}

// A texture whose every pixel tells where it lies, so that a pixel taken from
// the wrong place shows (nearest palette colours at 8 bits).
inline Bitmap PatternedTexture(int32_t width, int32_t height, int bitCount)
{
    Bitmap b = Bitmap::filled(width, height, bitCount, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            b.setPixel(x, y, rgb(uint8_t(x * 37), uint8_t(y * 53), uint8_t((x + y) * 11)));
    return b;
}

// What a front end showed and left behind.
struct ProjectionOutcome {
    std::string message;                            // the failure as shown; empty: none
    std::optional<std::vector<std::string>> captions; // every caption shown, where the front end shows them
    std::optional<Bitmap> output;                   // the output in memory, where the front end keeps one
    std::string outputName;                         // the file's name, saved or not
    std::optional<Bitmap> saved;                    // the file, when there is one
};

// How a front end shows an exception's message (the error box adds its ".").
using MessageAsShown = std::function<std::string(const std::string& message)>;

// The output the mapping alone gives: rows 0 … H − 1 mapped (black where the
// source lies outside the texture), the texture's own pixels below.
inline Bitmap MappedOutput(const Bitmap& texture, const AngleTexts& angles)
{
    Bitmap out = texture;
    const MappingSetup setup = ParseMappingSetup(angles, DecimalSeparator(), texture.width());
    for (int32_t y = 0; y < setup.geometry.height && y < texture.height(); ++y)
        for (int32_t x = 0; x < setup.geometry.width; ++x) {
            const SourcePixel s = MapToSource(setup, x, y);
            const Color c = texture.pixel(s.column, s.row);
            out.setPixel(x, y, c == kInvalidColor ? kBlack : c);
        }
    return out;
}

inline std::vector<std::string> AllCaptions(int32_t width)
{
    std::vector<std::string> captions;
    for (int32_t x = 0; x < width; ++x) {
        const std::string c = ProgressCaption(ProgressPercent(x, width));
        if (captions.empty() || captions.back() != c) captions.push_back(c);
    }
    return captions;
}

inline void ExpectProjection(const ProjectionCase& c, const Bitmap& texture, const ProjectionOutcome& got,
                             const MessageAsShown& asShown)
{
    using E = ProjectionEnd;
    const bool pixelsDone = c.end == E::Saved || c.end == E::AtSave;
    std::string message = c.error;
    if (c.end == E::AtSave) message = EFCreateError(got.outputName).message();
    EXPECT_EQ(got.message, message.empty() ? "" : asShown(message));

    if (got.captions) {
        const std::vector<std::string> expected =
            pixelsDone ? AllCaptions(c.width)
                       : (c.end == E::AtFirstPixel ? std::vector<std::string>{"0%"} : std::vector<std::string>{});
        EXPECT_EQ(*got.captions, expected);
    }

    const Bitmap mapped = pixelsDone ? MappedOutput(texture, c.angles) : texture;
    if (got.output) {
        EXPECT_TRUE(got.output->toBytes() == mapped.toBytes()) << "the output in memory";
    }

    if (c.end != E::Saved) {
        EXPECT_FALSE(got.saved) << "no file after a failure";
        return;
    }
    ASSERT_TRUE(got.saved) << got.outputName;
    EXPECT_EQ(got.saved->bitCount(), texture.bitCount());
    EXPECT_EQ(got.saved->colorTable(), texture.colorTable());
    ASSERT_EQ(got.saved->width(), texture.width());
    ASSERT_EQ(got.saved->height(), texture.height());
    for (int32_t y = 0; y < texture.height(); ++y)
        for (int32_t x = 0; x < texture.width(); ++x)
            ASSERT_EQ(got.saved->pixel(x, y), mapped.pixel(x, y)) << "(" << x << ", " << y << ")";
    if (c.angles.latitude == "100") { // beyond 90: the pole row reads above the texture
        for (int32_t x = 0; x < texture.width(); ++x) EXPECT_EQ(got.saved->pixel(x, 0), kBlack) << x;
    }
}

} // namespace gyrelle::test
