// project --cube … and --dome …: the files they write and their refusals,
// each of which leaves nothing behind.
#include "CliFixture.h"

#include "imagefiles/ImageReader.h"
#include "platform/Bitmap.h"

#include <filesystem>

namespace gyrelle::cli::testing {
namespace {

using Args = std::vector<std::string>;

// Each call gets the same texture and angles, with its own options appended. The texture name is
// relative, so it finds the sky.bmp that SetUp saved.
Args projectArgs(std::initializer_list<std::string> extra)
{
    Args args = {"project", "sky.bmp", "--lat", "27.1", "--lon", "122.9", "--scroll", "347.1"};
    args.insert(args.end(), extra);
    return args;
}

class CubeOptions : public CliTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because sky.bmp is saved under a relative name, into whichever
        // folder is current by then.
        CliTest::SetUp();
        Bitmap sky = Bitmap::filled(64, 32, 24, kBlack);
        // The products stay within a byte, 63 * 4 = 252 across and 31 * 8 = 248 down, so no colour
        // wraps and no two pixels match.
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 64; ++x) sky.setPixel(x, y, rgb(uint8_t(x * 4), uint8_t(y * 8), 90));
        sky.save("sky.bmp");
    }
    static size_t filesHere()
    {
        // Directories count as well as files, and subfolders are not entered, so anything a
        // refused command creates here changes the number.
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++count;
        return count;
    }
};

TEST_F(CubeOptions, SixFacesNamedByThePresetOrOneLaidOutImage)
{
    CliResult r = RunCliWith(projectArgs({"--cube", "8", "-o", "sky.png"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The face's suffix goes between the stem and the extension of the -o name, and the names are
    // printed one to a line in this order.
    EXPECT_EQ(r.out, "sky-px.png\nsky-nx.png\nsky-py.png\nsky-ny.png\nsky-pz.png\nsky-nz.png\n");
    for (const char* face : {"px", "nx", "py", "ny", "pz", "nz"})
        EXPECT_TRUE(FileExists(std::string("sky-") + face + ".png")) << face;
    // The default size is the texture's width / 4; any cube option asks for a cube.
    r = RunCliWith(projectArgs({"--cube-layout", "3x2", "--filter", "area", "-o", "sheet.bmp"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sheet.bmp\n");
    const Bitmap sheet = Bitmap::load("sheet.bmp");
    // No --cube was given, so each face is 64 / 4 = 16 pixels: three across make 48 and two down
    // make 32.
    EXPECT_EQ(sheet.width(), 48);
    EXPECT_EQ(sheet.height(), 32);
    r = RunCliWith(projectArgs({"--dome", "30", "--fov", "220", "--tilt", "25", "--azimuth", "-40", "-o", "dome.png"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "dome.png\n");
}

TEST_F(CubeOptions, RefusalsNameTheProblemAndWriteNothing)
{
    // Status 2 marks a command line that is wrong in itself. Status 1 marks one that reads well
    // but asks for too many pixels or for a texture face that is not there.
    struct Case {
        Args extra;
        int status;
        const char* says;
    };
    // The cross case shows what --max-pixels counts: six faces of 100 x 100 are 60000 pixels and
    // would pass a limit of 100000, while the whole 4 by 3 sheet is 400 x 300 = 120000.
    const Case cases[] = {
        {{"--cube", "0"}, 2, "at least 1 pixel, not 0"},
        {{"--cube", "-3"}, 2, "not negative"},
        {{"--cube", "big"}, 2, "--cube needs a whole number"},
        {{"--cube", "99999999999"}, 2, "too large"},
        {{"--cube", "4", "--cube-layout", "2x3"}, 2, "unknown cube layout \"2x3\""},
        {{"--cube-preset", "vulcan"}, 2, "unknown cube preset \"vulcan\""},
        {{"--cube-up", "x"}, 2, "--cube-up takes y or z"},
        {{"--cube", "4", "--dome", "8"}, 2, "not both"},
        {{"--cube", "4", "--size", "8x4"}, 2, "not --size or --width"},
        {{"--dome", "0"}, 2, "at least 1 pixel, not 0"},
        {{"--dome", "16", "--fov", "361"}, 2, "at most 360 degrees"},
        {{"--dome", "16", "--fov", "0"}, 2, "more than 0"},
        {{"--dome", "16", "--tilt", "up"}, 2, "--tilt needs a number of degrees"},
        {{"--fov", "200"}, 2, "--fov needs --dome D"},
        {{"--cube", "40000", "--max-pixels", "1000000"}, 1, "pixel"},
        {{"--cube", "100", "--cube-layout", "cross", "--max-pixels", "100000"}, 1, "pixel"},
        {{"--dome", "5000", "--max-pixels", "1000000"}, 1, "pixel"},
        {{"--texture-cube", "2x3"}, 2, "unknown cube layout \"2x3\" in --texture-cube"},
        {{"--texture-cube", "cross:vulcan"}, 2, "unknown cube preset \"vulcan\" in --texture-cube"},
        {{"--texture-cube", "cross:lh:x"}, 2, "the up axis is y or z"},
        {{"--texture-cube", "separate"}, 1, "sky-px.bmp"},
    };
    const size_t before = filesHere();
    for (const Case& c : cases) {
        Args args = projectArgs({"-o", "out.png"});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult r = RunCliWith(args);
        EXPECT_EQ(r.status, c.status) << c.extra.front() << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(filesHere(), before) << c.extra.front();
    }
    // An unwritable face among the six: refused before any face is written.
    std::filesystem::create_directory("out-pz.png");
    // A directory holds the name of the fifth face, so that file cannot be opened for writing.
    // Were the faces written one by one as they came, out-px.png would already exist when the
    // fault showed.
    const CliResult r = RunCliWith(projectArgs({"--cube", "4", "-o", "out.png"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out-pz.png"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists("out-px.png"));
}

// The pattern's cardinal points sit where its help says: N in the middle of
// the equator, E three quarters across, W a quarter across, S at the edges.
TEST_F(CubeOptions, PatternPutsTheCardinalPointsOnTheHorizon)
{
    const CliResult r = RunCliWith({"pattern", "--width", "1024", "-o", "grid.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "grid.png\n");
    const imagefiles::Raster grid = imagefiles::openImage("grid.png")->read();
    ASSERT_EQ(grid.width(), 1024u);
    ASSERT_EQ(grid.height(), 512u);
    // The cardinal letters are the only yellow: the middle of each cluster of
    // yellow columns, below the equator.
    std::vector<int> columns;
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 1024; ++x) {
            const uint8_t* p = grid.row(y) + 3 * x;
            if (p[0] == 255 && p[1] == 220 && p[2] == 60) {
                EXPECT_GT(y, 256u);
                EXPECT_LT(y, 300u);
                columns.push_back(int(x));
            }
        }
    auto clusterNear = [&](int x) {
        int count = 0;
        // The second test closes the ring of 1024 columns: for x = 0, column 1010 is 14 away round
        // the edge, and 1024 - 1004 = 20 gives the same reach on both sides.
        for (int c : columns) count += std::abs(c - x) < 20 || std::abs(c - x) > 1004;
        return count;
    };
    EXPECT_GT(clusterNear(512), 20) << "N";
    EXPECT_GT(clusterNear(768), 20) << "E";
    EXPECT_GT(clusterNear(256), 20) << "W";
    EXPECT_GT(clusterNear(0), 20) << "S";
    // The four windows are 256 columns apart and reach under 20 each way, so no column counts
    // twice; an equal total means there is no stray yellow.
    EXPECT_EQ(clusterNear(512) + clusterNear(768) + clusterNear(256) + clusterNear(0), int(columns.size()));
    // The N and the S differ: the pattern is not the same turned half round.
    EXPECT_NE(clusterNear(512), clusterNear(0));
    EXPECT_EQ(RunCliWith({"pattern", "--width", "1"}).status, 2);
}

} // namespace
} // namespace gyrelle::cli::testing
