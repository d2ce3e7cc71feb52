// Named frames on the command line: "frames", and --from/--to in place of
// the angles for project and map.
#include "CliFixture.h"

#include "calibration/FrameRotation.h"
#include "imagefiles/ImageWriter.h"

#include <sstream>

namespace gyrelle::cli::testing {
namespace {

// Checks that a pair of frame names is only another way to give three angles. The frames command
// prints the angles and then a matrix; those printed angles are fed back to map and project
// through --lat, --lon and --scroll, and the results must equal those of --from and --to.
// Malformed command lines must end with status 2 and leave standard output empty.
class Frames : public CliTest {};

TEST_F(Frames, PrintsTheAnglesThenTheMatrix)
{
    const CliResult r = RunCliWith({"frames", "galactic", "equatorial"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    double latitude = 0, longitude = 0, scroll = 0;
    // Extraction skips line ends, so the same stream goes on to the matrix's first row below.
    lines >> latitude >> longitude >> scroll;
    EXPECT_NEAR(latitude, 27.12825, 1e-12);
    EXPECT_NEAR(longitude, 122.93192, 1e-12);
    EXPECT_NEAR(scroll, 347.14052, 1e-12);
    // The Hipparcos matrix's first row (galactic x in ICRS), read as printed.
    double row[3];
    lines >> row[0] >> row[1] >> row[2];
    // At 1e-16 the printed digits must carry full double precision: doubles near 0.87 lie about
    // 1.1e-16 apart, so the second entry has to match exactly, while the third may be off by one
    // step.
    EXPECT_NEAR(row[0], -0.0548755604162154, 1e-16);
    EXPECT_NEAR(row[1], -0.8734370902348850, 1e-16);
    EXPECT_NEAR(row[2], -0.4838350155487132, 1e-16);
    // Names are taken in any case, and a frame turned into itself prints 90 0 0, the angles that
    // turn nothing.
    EXPECT_EQ(RunCliWith({"frames", "Ecliptic", "ECLIPTIC"}).out.substr(0, 6), "90 0 0");
}

TEST_F(Frames, WrongShapesAreUsageErrors)
{
    // Too few names, too many, an unknown one, and names mixed with an angle. Lone --to is wrong
    // for map, which has no file to name the other frame; for project it passes this stage and is
    // refused later with status 1. This test writes no sky.png, so status 2 must be settled
    // without it.
    const std::vector<std::vector<std::string>> lines = {
        {"frames", "galactic"},
        {"frames", "galactic", "horizontal"},
        {"frames", "galactic", "equatorial", "ecliptic"},
        {"project", "sky.png", "--from", "galactic", "--to", "equatorial", "--lat", "1"},
        {"project", "sky.png", "--from", "galactic"},
        {"project", "sky.png", "--to", "fk4"},
        {"map", "--width", "64", "--to", "equatorial"},
        {"map", "--width", "64", "--from", "galactic", "--to", "equatorial", "--scroll", "0"},
    };
    for (const auto& line : lines) {
        const CliResult r = RunCliWith(line);
        EXPECT_EQ(r.status, 2) << line.back();
        EXPECT_EQ(r.out, "");
    }
    EXPECT_NE(RunCliWith({"frames", "galactic", "fk4"}).err.find("frames: equatorial, galactic, ecliptic, supergalactic"),
              std::string::npos);
}

TEST_F(Frames, ProjectAndMapTakeTheFramesAsTheirAngles)
{
    const CliResult printed = RunCliWith({"frames", "galactic", "equatorial"});
    // Only the first line is kept, and the angles stay strings, so they reach the options exactly
    // as printed, with no rounding in between.
    std::istringstream first(printed.out.substr(0, printed.out.find('\n')));
    std::string lat, lon, scroll;
    first >> lat >> lon >> scroll;

    // The x values run from 0 to 4095, the first and last columns at width 4096.
    const std::string pixels = "0 0\n100 200\n1000 500\n2048 1024\n4095 2047\n1926 554\n";
    const CliResult byAngles = RunCliWith({"map", "--width", "4096", "--lat", lat, "--lon", lon, "--scroll", scroll}, pixels);
    const CliResult byFrames =
        RunCliWith({"map", "--width", "4096", "--from", "galactic", "--to", "equatorial"}, pixels);
    ASSERT_EQ(byFrames.status, 0) << byFrames.err;
    EXPECT_EQ(byFrames.out, byAngles.out);

    imagefiles::RasterForm form;
    form.width = 64;
    form.height = 32;
    imagefiles::Raster sky = imagefiles::Raster::uninitialised(form);
    // Three bytes a pixel, with levels wrapping at 256: i = 191, y = 31 gives 1740, stored as 204.
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t i = 0; i < 64 * 3; ++i)
            sky.row(y)[i] = uint8_t(i * 7 + y * 13);
    imagefiles::writeImageFile("sky.png", sky);

    // A texture named in neither way is refused before anything is written.
    ASSERT_EQ(RunCliWith({"project", "sky.png", "--to", "equatorial"}).status, 1);
    EXPECT_FALSE(FileExists("sky-galactic-equatorial.bmp"));
    const CliResult projected =
        RunCliWith({"project", "sky.png", "--from", "galactic", "--to", "equatorial", "--width", "256", "--filter", "bilinear"});
    ASSERT_EQ(projected.status, 0) << projected.err;
    // Without -o the name is built from the texture's name and the two frames, where angles would
    // otherwise stand.
    EXPECT_EQ(projected.out, "sky-galactic-equatorial.bmp\n");
    // Width and filter repeat those of the run above, so the way the turn is given is the only
    // difference.
    const CliResult same = RunCliWith({"project", "sky.png", "--lat", lat, "--lon", lon, "--scroll", scroll,
                                       "--width", "256", "--filter", "bilinear", "-o", "same.bmp"});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(FileBytes("sky-galactic-equatorial.bmp"), FileBytes("same.bmp"));
}

} // namespace
} // namespace gyrelle::cli::testing
