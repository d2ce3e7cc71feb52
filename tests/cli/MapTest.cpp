// "map": pixels from standard input through the mapping "Project" uses.
#include "CliFixture.h"

#include "projection/MapToSource.h"
#include "commands/ProjectCommand.h"

namespace gyrelle::cli::testing {
namespace {

// The default angles for MapArgs; the expected numbers in the tests below hold for these three
// values only.
const std::vector<std::string> kStartAngles = {"--lat", "27.1", "--lon", "122.9", "--scroll", "347.1"};

// Puts the angle options after "map --width W", so a test can change the width, the angles or
// both.
std::vector<std::string> MapArgs(const std::string& width, const std::vector<std::string>& angles = kStartAngles)
{
    std::vector<std::string> args = {"map", "--width", width};
    args.insert(args.end(), angles.begin(), angles.end());
    return args;
}

class Map : public CliTest {};

TEST_F(Map, GivesTheMappingsTableValues)
{
    const CliResult r = RunCliWith(MapArgs("4096"), "0 0\n4095 0\n0 1\n100 200\n1000 500\n2048 1024\n"
                                                    "3000 1500\n4095 2047\n1085 1810\n1926 554\n");
    EXPECT_EQ(r.status, 0);
    // Each answer repeats the pixel, then gives the source column and row. Both ends of row 0 give
    // 649 715, as columns 0 and 4095 there meet in one source pixel.
    EXPECT_EQ(r.out, "0 0 649 715\n4095 0 649 715\n0 1 649 714\n100 200 549 532\n1000 500 146 884\n"
                     "2048 1024 953 1708\n3000 1500 2134 1173\n4095 2047 2697 1331\n"
                     "1085 1810 2964 1384\n1926 554 669 1269\n");
    EXPECT_EQ(r.err, "");

    // "-10" follows --lon as a separate argument, so it has to be taken as the option's value
    // although it starts with a dash.
    const CliResult negative =
        RunCliWith(MapArgs("4096", {"--lat", "27.1", "--lon", "-10", "--scroll", "347.1"}), "3904 1024\n");
    EXPECT_EQ(negative.out, "3904 1024 14 311\n");
    // Half of 1002 is 501, so row 500 is the last one; the answer's column, 1001, is the last of 0
    // to 1001.
    const CliResult south = RunCliWith(MapArgs("1002", {"--lat", "-30", "--lon", "0", "--scroll", "0"}), "0 500\n");
    EXPECT_EQ(south.out, "0 500 1001 166\n");
}

TEST_F(Map, AFailingLineSaysWhyAndTheNextLinesGoOn)
{
    using namespace std::string_literals;
    // Every line failed: the run failed.
    const CliResult r = RunCliWith(MapArgs("2"), "0 0\n1 1\n");
    EXPECT_EQ(r.status, 1);
    // Errors for single pixels go to standard output in the place of the answer, which keeps one
    // line out for each pixel in; standard error gets only the summary.
    EXPECT_EQ(r.out, "0 0 error: Opération en virgule flottante incorrecte\n"
                     "1 1 error: Division par zéro en virgule flottante\n");
    EXPECT_EQ(r.err, "gyrelle-cli: no line could be mapped\n");

    // The s suffix keeps the NUL byte: as a plain literal the text would end at the 7.
    const CliResult lines = RunCliWith(MapArgs("4096"),
                                       "  0\t0  \r\n"   // blanks and a CRLF ending
                                       "\n   \n"        // blank lines give nothing
                                       "abc 5\n"
                                       "1\n"
                                       "1 2 3\n"
                                       "9999999999 1\n"
                                       "+100 $C8\n"     // what StrToInt reads, echoed in decimal
                                       + "7\0x 5\n"s // a NUL byte: the message goes on past it
                                       + "1926 554");   // no final newline
    // Three of these lines map and five fail; one that maps is enough for status 0.
    EXPECT_EQ(lines.status, 0);
    EXPECT_EQ(lines.out, "0 0 649 715\n"
                         "abc 5 error: 'abc' n'est pas une valeur entière correcte\n"
                         "1 error: expected two whole numbers \"x y\"\n"
                         "1 2 3 error: expected two whole numbers \"x y\"\n"
                         "9999999999 1 error: '9999999999' n'est pas une valeur entière correcte\n"
                         "100 200 549 532\n"
                         + "7\0x 5 error: '7\0x' n'est pas une valeur entière correcte\n"s
                         + "1926 554 669 1269\n");
}

TEST_F(Map, LongStreamsMatchTheMappingPixelForPixel)
{
    // Far more input than one read block, so lines straddle the blocks.
    const int32_t width = 64;
    std::string input;
    std::string expected;
    // These must stay the angles of kStartAngles, which the run below gets through MapArgs.
    const MappingSetup setup = ParseMappingSetup({"27.1", "122.9", "347.1"}, DecimalSeparator(), width);
    // One pass over the 64 × 32 pixels is 2048 lines or 11328 bytes; thirty make 339840, beyond
    // the 196608 asserted below.
    for (int repeat = 0; repeat < 30; ++repeat)
        for (int32_t y = 0; y < width / 2; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const std::string pixel = std::to_string(x) + " " + std::to_string(y);
                input += pixel + "\n";
                // The mapping is called before anything is appended, so a pixel that throws leaves
                // no half-written line in the expected text.
                try {
                    const SourcePixel s = MapToSource(setup, x, y);
                    expected += pixel + " " + std::to_string(s.column) + " " + std::to_string(s.row) + "\n";
                } catch (const Exception& e) {
                    expected += pixel + " error: " + e.message() + "\n";
                }
            }
    ASSERT_GT(input.size(), size_t(3 << 16));
    const CliResult r = RunCliWith(MapArgs(std::to_string(width)), input);
    EXPECT_EQ(r.status, 0);
    // Compared as a bool, so that a mismatch does not print both long texts.
    EXPECT_TRUE(r.out == expected);
}

} // namespace
} // namespace gyrelle::cli::testing
