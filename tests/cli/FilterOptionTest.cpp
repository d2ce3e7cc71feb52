// project --filter and --size / --width: the command line's part.
#include "CliFixture.h"

#include "cli/CliUsage.h"
#include "platform/Bitmap.h"


namespace gyrelle::cli::testing {
namespace {

using Args = std::vector<std::string>;

// Extra arguments go after the fixed ones. No -o is given here, so a test that expects an output
// file has to name it, while one that expects a refusal can leave it out.
Args projectArgs(std::initializer_list<std::string> extra)
{
    Args args = {"project", "sky.bmp", "--lat", "27.1", "--lon", "122.9", "--scroll", "347.1"};
    args.insert(args.end(), extra);
    return args;
}

class FilterOption : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // The table index grows by 7 a column and 3 a row and wraps at 256: pixel (63, 31) takes
        // entry 534 % 256 = 22. Colours come from the bitmap's own table, so each one is held
        // exactly at 8 bits.
        Bitmap sky = Bitmap::filled(64, 32, 8, kBlack);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 64; ++x) sky.setPixel(x, y, sky.colorTable()[size_t((x * 7 + y * 3) % 256)]);
        sky.save("sky.bmp");
    }
};

TEST_F(FilterOption, NearestIsTheDefaultAndTheWindowsOutputByteForByte)
{
    ASSERT_EQ(RunCliWith(projectArgs({"-o", "plain.bmp"})).status, 0);
    // Each variant only spells out a default: the nearest filter, the texture's own 64x32, or a
    // width of 64 whose height is half of it. The last also covers the --name=value spelling and a
    // capital X.
    for (const Args& extra : {Args{"--filter", "nearest"}, Args{"--size", "64x32"}, Args{"--width", "64"},
                              Args{"--filter=nearest", "--size", "64X32"}}) {
        Args args = projectArgs({"-o", "other.bmp"});
        args.insert(args.end(), extra.begin(), extra.end());
        const CliResult r = RunCliWith(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Whole files are compared, so a changed header or colour table fails here just as a
        // changed pixel does.
        EXPECT_EQ(FileBytes("other.bmp"), FileBytes("plain.bmp")) << extra.front();
    }
}

TEST_F(FilterOption, AFilterWrites24BitColourAtTheSizeAskedFor)
{
    struct Case {
        Args extra;
        int32_t width, height, bits;
    };
    // With --width alone the height is half the width, rounded down: 129 gives 64, and 32 gives
    // 16.
    const Case cases[] = {
        {{"--filter", "bilinear"}, 64, 32, 24},
        {{"--filter", "area", "--size", "40x17"}, 40, 17, 24},
        {{"--filter", "lanczos3", "--width", "129"}, 129, 64, 24},
        {{"--filter", "bicubic", "--size", "16x8"}, 16, 8, 24},
        {{"--width", "32"}, 32, 16, 8}, // nearest at another size keeps the colour table
    };
    for (const Case& c : cases) {
        Args args = projectArgs({"-o", "out.bmp"});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult r = RunCliWith(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "out.bmp\n");
        const Bitmap out = Bitmap::load("out.bmp");
        EXPECT_EQ(out.width(), c.width) << c.extra.front() << " " << c.extra.back();
        EXPECT_EQ(out.height(), c.height);
        EXPECT_EQ(out.bitCount(), c.bits);
    }
}

TEST_F(FilterOption, AnUnknownFilterIsAUsageErrorThatNamesTheFilters)
{
    const CliResult r = RunCliWith(projectArgs({"--filter", "gaussian"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "gyrelle-cli: unknown filter \"gaussian\" (filters: nearest, bilinear, bicubic, lanczos3, lanczos5, area)\n\n"
                         + UsageText());
    // The two options agree here, 8 wide and 4 high, and are still refused: giving both is the
    // error, not a conflict between their values.
    const CliResult both = RunCliWith(projectArgs({"--size", "8x4", "--width", "8"}));
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err.substr(0, both.err.find('\n')), "gyrelle-cli: give either --size WxH or --width W, not both");
}

TEST_F(FilterOption, ABadSizeIsRefusedBeforeAnyWork)
{
    // The texture named does not even exist: the size is refused first. A
    // size that is not two whole numbers of pixels is malformed, a usage
    // error; one that is well formed but cannot be made fails.
    const struct {
        Args extra;
        int status;
        const char* message;
    } cases[] = {
        {{"--size", "0x100"}, 2, "--size 0x100: a size must be at least 1 pixel, not 0"},
        {{"--size", "0x5"}, 2, "--size 0x5: a size must be at least 1 pixel, not 0"},
        {{"--size", "100x-5"}, 2, "--size 100x-5: a size must be at least 1 pixel, not negative"},
        {{"--width", "-64"}, 2, "--width -64: a size must be at least 1 pixel, not negative"},
        {{"--width", "0"}, 2, "--width 0: a size must be at least 1 pixel, not 0"},
        {{"--width", "1"}, 2, "--width 1: the height, half the width, would be 0 pixels"},
        {{"--size", "big"}, 2, "--size needs WIDTHxHEIGHT in whole pixels, such as 4096x2048, not \"big\""},
        {{"--size", "64x32.5"}, 2, "--size needs WIDTHxHEIGHT in whole pixels, such as 4096x2048, not \"64x32.5\""},
        {{"--size", "5.0x5"}, 2, "--size needs WIDTHxHEIGHT in whole pixels, such as 4096x2048, not \"5.0x5\""},
        {{"--size", "5x"}, 2, "--size needs WIDTHxHEIGHT in whole pixels, such as 4096x2048, not \"5x\""},
        {{"--size", "64"}, 2, "--size needs WIDTHxHEIGHT in whole pixels, such as 4096x2048, not \"64\""},
        {{"--width", "wide"}, 2, "--width needs a whole number of pixels, such as 4096, not \"wide\""},
        {{"--size", "99999999999x2"}, 2, "--size 99999999999x2: too large, at most 2147483647 pixels a side"},
        {{"--size", "2000000000x2000000000", "--max-pixels", "0"}, 1,
         "an output of 2000000000 x 2000000000 pixels needs 14901161193.8 GiB, more than the "},
        {{"--size", "2000000000x2000000000"}, 1,
         "output of 2000000000 × 2000000000 pixels, more than the limit of 1073741824 pixels"},
    };
    for (const auto& c : cases) {
        Args args = {"project", "missing.bmp", "--lat", "1", "--lon", "2", "--scroll", "3", "-o", "out.bmp",
                     "--filter", "area"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult r = RunCliWith(args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.out, "");
        // rfind with position 0 can match only at the very start, so this is a "starts with" test
        // that does not search the rest of the text.
        EXPECT_EQ(r.err.rfind(std::string("gyrelle-cli: ") + c.message, 0), 0u) << r.err;
        // Only a malformed size is followed by the usage text; for status 1 just the start of the
        // message is checked.
        if (c.status == 2) {
            EXPECT_EQ(r.err.substr(r.err.size() - UsageText().size()), UsageText()) << c.message;
        }
    }
    // One check after the loop covers every case, as they all name the same output and nothing in
    // this test creates it.
    EXPECT_FALSE(FileExists("out.bmp"));
}

TEST_F(FilterOption, HelpSaysWhatAFilterDoesToEachDepth)
{
    // Some of the phrases include a line break and its eight-space indent, so rewrapping the help
    // text fails this test even when the words stay the same.
    const std::string usage = UsageText();
    EXPECT_NE(usage.find("--filter NAME"), std::string::npos);
    EXPECT_NE(usage.find("it works at the texture's own depth"), std::string::npos);
    EXPECT_NE(usage.find("A palette gives 8-bit\n        RGB"), std::string::npos);
    EXPECT_NE(usage.find("a palette, 1-,\n        4-, 8-, 16- or 32-bit BMP gives a 24-bit output"), std::string::npos);
}

} // namespace
} // namespace gyrelle::cli::testing
