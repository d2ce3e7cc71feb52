// --healpix NSIDE and --nested: checked against each other and against the
// output's name and size before anything is read; a map made and a map read
// through the command line.
#include "CliFixture.h"

#include "app/ProjectWithDialog.h"
#include "cli/CliUsage.h"
#include "imagefiles/HealpixFile.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "../imagefiles/HealpixFixtures.h"
#include "../imagefiles/RasterSamples.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <cmath>

namespace gyrelle::cli::testing {
namespace {

using Args = std::vector<std::string>;

// Exercises HEALPix output and input through the command line, then holds the window to the same
// results. Option errors are compared word for word, with the usage text after them. One test
// makes a map with --healpix and projects it back to a picture; another feeds in a damaged map.
// The last two drive the main window and its dialog, run the command line with the same angles,
// and require identical files.
class HealpixOption : public CliTest {};

// Adds the given options to a command line that already has its texture and angles, so an error
// can only come from what the caller added.
Args Project(std::initializer_list<std::string> more)
{
    Args args{"project", "sky.tif", "--lat", "90", "--lon", "0", "--scroll", "0"};
    args.insert(args.end(), more);
    return args;
}

TEST_F(HealpixOption, WrongShapesGiveTheUsageAndStatus2)
{
    struct Case {
        Args args;
        const char* problem;
    };
    // The NSIDE cases sit just outside both ends of the range: 0, and 2^29 + 1 = 536870913. "+4"
    // fails for its sign although 4 would do, and 12 is within range but fails once --nested asks
    // for a power of two.
    const Case cases[] = {
        {Project({"--nested", "-o", "a.fits"}), "--nested orders a HEALPix output: give --healpix NSIDE too"},
        {Project({"--healpix", "0", "-o", "a.fits"}), "--healpix needs an NSIDE from 1 to 536870912 (2^29), not \"0\""},
        {Project({"--healpix", "536870913", "-o", "a.fits"}),
         "--healpix needs an NSIDE from 1 to 536870912 (2^29), not \"536870913\""},
        {Project({"--healpix", "+4", "-o", "a.fits"}), "--healpix needs an NSIDE from 1 to 536870912 (2^29), not \"+4\""},
        {Project({"--healpix", "12", "--nested", "-o", "a.fits"}), "--nested needs an NSIDE that is a power of two, not 12"},
        {Project({"--healpix", "8", "--width", "64", "-o", "a.fits"}),
         "--healpix sets the output's size by its NSIDE: give no --size or --width"},
        {Project({"--healpix", "8"}), "--healpix writes a FITS file: give -o OUTPUT ending in .fits"},
        {Project({"--healpix", "8", "-o", "a.tif"}), "--healpix writes a FITS file: give -o OUTPUT ending in .fits"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCliWith(c.args);
        EXPECT_EQ(r.status, 2) << c.problem;
        // The whole of standard error is compared: the problem, an empty line, then the usage,
        // with nothing before or after.
        EXPECT_EQ(r.err, std::string("gyrelle-cli: ") + c.problem + "\n\n" + UsageText());
    }
}

TEST_F(HealpixOption, AMapIsMadeAndReadBack)
{
    imagefiles::RasterForm form;
    form.width = 64;
    form.height = 32;
    form.layout = {imagefiles::ColourModel::Grey, 8, imagefiles::SampleKind::Unsigned};
    imagefiles::Raster sky = imagefiles::Raster::uninitialised(form);
    // Level 51 of 255 is 0.2, the value looked for in each map pixel below.
    for (uint32_t y = 0; y < form.height; ++y)
        for (uint32_t x = 0; x < form.width; ++x) sky.row(y)[x] = uint8_t(51);
    imagefiles::writeImageFile("sky.tif", sky);

    // The capital extension must count as .fits too, and the name is printed back as it was given.
    const CliResult made = RunCliWith(Project({"--healpix", "8", "--nested", "-o", "MAP.FITS"}));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "MAP.FITS\n");
    const imagefiles::HealpixPixels map = imagefiles::HealpixReader::open("MAP.FITS")->read();
    EXPECT_TRUE(map.header.nested);
    // NSIDE 8 gives 12 * 8 * 8 = 768 pixels, which the loop below visits.
    EXPECT_EQ(map.header.nside, 8);
    // 8-bit levels as 0 … 1 of their depth; a flat sky stays flat.
    for (int64_t p = 0; p < map.header.pixels(); ++p) ASSERT_NEAR(map.values()[p], 0.2f, 1e-6f) << p;

    // Without -o, a map's picture is a float TIFF named after it.
    const CliResult back =
        RunCliWith({"project", "MAP.FITS", "--lat", "90", "--lon", "0", "--scroll", "0", "--filter", "area"});
    ASSERT_EQ(back.status, 0) << back.err;
    // The name joins the map's stem with latitude, longitude and scroll.
    EXPECT_EQ(back.out, "MAP-90-0-0.tif\n");
    const imagefiles::Raster r = imagefiles::readImage("MAP-90-0-0.tif");
    // With no --width, the picture is 4 * NSIDE wide and half as high: 32 by 16 for NSIDE 8.
    EXPECT_EQ(r.width(), 32u);
    EXPECT_EQ(r.height(), 16u);
    EXPECT_EQ(r.layout().kind, imagefiles::SampleKind::Float);
}

TEST_F(HealpixOption, ADamagedMapExits1AndWritesNothing)
{
    // A primary header without its END, then a HEALPix table's header.
    std::vector<uint8_t> bytes(2880, ' ');
    const std::string start = "SIMPLE  =                    T";
    const std::string pixtype = "PIXTYPE = 'HEALPIX '";
    std::copy(start.begin(), start.end(), bytes.begin());
    // FITS headers are made of 80-byte cards in blocks of 2880, so offset 800 is the start of the
    // eleventh card. PIXTYPE thus lies on a card boundary in the same block as SIMPLE, with no END
    // card between them.
    std::copy(pixtype.begin(), pixtype.end(), bytes.begin() + 800);
    std::ofstream("damaged.fits", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 2880);
    const CliResult r = RunCliWith({"project", "damaged.fits", "--lat", "90", "--lon", "0", "--scroll", "0", "-o",
                                    "out.tif"});
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(r.err.rfind("gyrelle-cli: HEALPix file is ", 0), 0u) << r.err;
    EXPECT_FALSE(FileExists("out.tif"));
}

// The window opens a map as a texture, shows it at 8 bits, and its "Project"
// writes the float TIFF the command line writes.
TEST_F(HealpixOption, TheWindowOpensAMapAndProjectsItAsTheCommandLineDoes)
{
    writeStartFiles();
    // 12 * NSIDE * NSIDE values for NSIDE 16, which is 3072.
    std::vector<float> values(12 * 16 * 16);
    // Values run from -0.010 to 0.026, so some are negative and all lie far below 1; an 8-bit copy
    // could not stand in for them.
    for (size_t i = 0; i < values.size(); ++i) values[i] = float(i % 37) * 1e-3f - 0.01f;
    // One pixel has no value. NaN is unequal even to itself, so the outputs are compared as bytes
    // further down, not as numbers.
    values[5] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint8_t> bytes = imagefiles::testing::WrittenMap({16, false, 1, "G"}, values);
    std::ofstream("map.fits", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      std::streamsize(bytes.size()));
    // The window uses a decimal comma, hence 27,1 in its file name, while the command line is
    // given 27.1 for the same angle.
    separator = DecimalSeparator(",");
    MainWindow& f = open();
    f.openTexture(pathOf("map.fits"));
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    // Four times the NSIDE of 16, the width a map takes when it serves as a texture.
    EXPECT_EQ(f.textureWidth, 64);
    f.projectButton->click();
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    const std::string windowBytes = FileBytes("map-27,1-122,9-347,1.tif");
    // Two empty strings would compare equal, so the window's file must have content before it can
    // serve as the reference.
    ASSERT_FALSE(windowBytes.empty());
    // The angles are those in the window's file name; this test never sets them in the window.
    const CliResult r = RunCliWith(
        {"project", "map.fits", "--lat", "27.1", "--lon", "122.9", "--scroll", "347.1", "-o", "cli.tif"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A plain comparison keeps a failure from printing two binary files, as EXPECT_EQ would.
    EXPECT_TRUE(FileBytes("cli.tif") == windowBytes);
    EXPECT_EQ(f.outputPicture->picture().width(), 64);
}

// "Project with…" makes a HEALPix map of any texture: the map the command
// line makes with --healpix, shown in the right half.
TEST_F(HealpixOption, ProjectWithMakesTheMapTheCommandLineMakes)
{
    writeStartFiles();
    imagefiles::writeImageFile("sky.png", imagefiles::testing::PatternRaster(
                                              imagefiles::testing::FormOf(64, 32, imagefiles::ColourModel::Rgb, 16), 4));
    separator = DecimalSeparator(",");
    MainWindow& f = open();
    f.openTexture(pathOf("sky.png"));
    bool ran = false;
    // The runner receives the dialog once the action is triggered, so it has to be in place before
    // that. The flag proves it was called; otherwise the expectations inside could be skipped
    // unnoticed.
    f.projectWithRunner = [&](app::ProjectWithDialog& d) {
        ran = true;
        // The kind is chosen first because the width and NSIDE boxes and the proposed .fits name
        // depend on it. If the label is not found, the index is -1, which clears the choice.
        d.kindBox->setCurrentIndex(d.kindBox->findText(QStringLiteral("HEALPix map (FITS)")));
        EXPECT_FALSE(d.widthBox->isEnabled());
        EXPECT_TRUE(d.nsideBox->isEnabled());
        EXPECT_EQ(d.nameBox->text(), pathOf("sky-27,1-122,9-347,1.fits"));
        d.nsideBox->setValue(8);
        d.nestedBox->setChecked(true);
        // The command line below names no filter, so the files match only if its own choice for
        // this map agrees with area.
        d.filterBox->setCurrentText(QStringLiteral("area"));
        d.accept();
    };
    f.findChild<QAction*>("projectWithAction")->trigger();
    ASSERT_TRUE(ran);
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    const std::string windowBytes = FileBytes("sky-27,1-122,9-347,1.fits");
    ASSERT_FALSE(windowBytes.empty());
    const CliResult r = RunCliWith({"project", "sky.png", "--lat", "27.1", "--lon", "122.9", "--scroll", "347.1",
                                    "--healpix", "8", "--nested", "-o", "cli.fits"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileBytes("cli.fits") == windowBytes);
    // Four times the NSIDE of 8 again: the picture shown is of the map, not of the 64-pixel
    // texture.
    EXPECT_EQ(f.outputPicture->picture().width(), 32);
}

} // namespace
} // namespace gyrelle::cli::testing
