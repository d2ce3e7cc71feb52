// The projection command over plain data: its order of steps, its captions,
// its output name and file, and what each failure leaves behind.
#include "ProjectionCases.h"
#include "../projection/ProjectionTestSupport.h"

#include "../platform/TempFolder.h"
#include "platform/Exceptions.h"
#include "projection/AngleInputs.h"
#include "commands/ProjectCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

using namespace gyrelle;
using namespace gyrelle::test;

namespace {

// What one call gave: `error` stays empty when nothing was thrown, and `file` is filled only when
// the call returned.
struct CommandRun {
    std::string error;
    std::vector<std::string> captions;
    std::string file;
};

// Runs the command with "." as separator and turns an exception into a text. The record lives
// outside the try block, so captions told before a failure are kept, and `output` is the caller's
// own picture, so the caller can look at what the failure left in it.
CommandRun project(const AngleTexts& texts, int32_t width, const Picture& texture, Picture& output,
            const std::string& name, const ProjectionOptions& options = {})
{
    CommandRun r;
    try {
        r.file = ProjectTexture(texts, DecimalSeparator(), width, texture, output, name,
                                [&](const std::string& c) { r.captions.push_back(c); }, options);
    } catch (const Exception& e) {
        r.error = e.message();
    }
    return r;
}

const AngleTexts kPlain{"27.1", "122.9", "347.1"};

} // namespace

TEST(OutputFileName, TextureNameLosesFourCharactersAndTakesTheTextsAsTheyStand)
{
    // The angle texts are neither trimmed nor normalised, so " 1e2 " keeps its spaces and "-10"
    // yields a double hyphen. Names of four characters or fewer leave nothing before the first
    // hyphen, and the new extension is lower case even after ".BMP".
    struct Case {
        std::string texture;
        AngleTexts texts;
        std::string expected;
    } cases[] = {
        {"example.bmp", {"27,1", "122,9", "347,1"}, "example-27,1-122,9-347,1.bmp"},
        {"/sky/tex.bmp", {"27,1", "-10", "347,1"}, "/sky/tex-27,1--10-347,1.bmp"},
        {"/sky/tex.BMP", {" 1e2 ", "+5", ",5"}, "/sky/tex- 1e2 -+5-,5.bmp"},
        {".bmp", {"1", "2", "3"}, "-1-2-3.bmp"},
        {"ab", {"1", "2", "3"}, "-1-2-3.bmp"},
        {"", {"1", "2", "3"}, "-1-2-3.bmp"},
        {"été.bmp", {"1", "2", "3"}, "été-1-2-3.bmp"},
        {"ciel.bmé", {"1", "2", "3"}, "ciel-1-2-3.bmp"}, // four code points, five bytes
    };
    for (const Case& c : cases) EXPECT_EQ(OutputFileName(c.texture, c.texts), c.expected) << c.texture;
}

TEST(ProgressCaption, RoundsTheExtendedPercentageHalfToEven)
{
    struct Case {
        int32_t width, column;
        const char* caption;
    } cases[] = {
        {4096, 0, "0%"},    {4096, 512, "12%"},  {4096, 1536, "38%"}, {4096, 2048, "50%"},
        {4096, 2560, "62%"}, {4096, 3584, "88%"}, {4096, 4095, "100%"}, {1000, 5, "0%"},
        {1000, 15, "2%"},   {1000, 25, "2%"},    {8, 7, "88%"},
    };
    // Exact halves go to the even neighbour: column 512 of 4096 is 12.5 and gives 12%, column 1536
    // is 37.5 and gives 38%. The last column need not reach 100%: column 7 of 8 is 87.5, shown as
    // 88%.
    for (const Case& c : cases) EXPECT_EQ(ProgressCaption(ProgressPercent(c.column, c.width)), c.caption) << c.width << " " << c.column;
}

// The projection cases every front end shares, through the command itself.
class ProjectThroughTheCommand : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(ProjectThroughTheCommand, ShowsAndSavesWhatTheMappingGives)
{
    const ProjectionCase& c = GetParam();
    TempFolder folder;
    const Bitmap texture = PatternedTexture(c.width, c.height, c.bitCount);
    const Picture source = pictureOf(texture);
    Picture output = source;
    if (c.earlierAngles) {
        // The earlier run writes into the same output picture but reads the untouched source, so
        // the main run must overwrite its pixels completely to match the expected result.
        ASSERT_EQ(project(*c.earlierAngles, c.width, source, output, folder / "earlier.bmp").error, "");
    }
    // Listed after the earlier run, because that run saves a file of its own which must not count
    // as a change.
    const std::vector<std::string> before = folder.entries();

    // The folder "missing" is never created, so the save fails after all pixels are done.
    const std::string textureName = folder / (c.end == ProjectionEnd::AtSave ? "missing/tex.bmp" : "tex.bmp");
    const CommandRun r = project(c.angles, c.width, source, output, textureName);

    ProjectionOutcome got;
    got.message = r.error;
    got.captions = r.captions;
    got.output = output.bitmap();
    got.outputName = OutputFileName(textureName, c.angles);
    // The picture is read back from disk, so the comparison covers the saved file as well as the
    // output in memory.
    if (std::filesystem::exists(got.outputName)) got.saved = Bitmap::load(got.outputName);
    // The messages are compared as thrown, hence a function that returns its argument unchanged.
    ExpectProjection(c, texture, got, [](const std::string& message) { return message; });
    if (c.end == ProjectionEnd::Saved) EXPECT_EQ(r.file, got.outputName);
    else EXPECT_EQ(folder.entries(), before) << "no file, and no folder made";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectThroughTheCommand, ::testing::ValuesIn(ProjectionCases()),
                         ProjectionCaseName);

TEST(ProjectTexture, TellsEachCaptionOnceInOrderOnEitherNumberOfThreads)
{
    TempFolder folder;
    // Many columns per percentage: each text once, in order, none missing.
    const Picture wide = pictureOf(numberedTexture(1000, 500));
    Picture wideOut = wide;
    for (unsigned threads : {1u, 2u}) {
        const CommandRun w = project(kPlain, 1000, wide, wideOut, (folder / "w.bmp"), ProjectionOptions{threads});
        // Column x of 1000 stands at x / 10 percent, so the texts run from 0% to 100%: the last
        // column, 999, is 99.9 and rounds up. That makes 101 different captions, with about ten
        // columns sharing each.
        ASSERT_EQ(w.captions.size(), 101u);
        for (int i = 0; i <= 100; ++i) EXPECT_EQ(w.captions[size_t(i)], std::to_string(i) + "%");
    }
}

// A 32 × 32 icon file with one image: enough for the picture to load as an icon.
std::vector<uint8_t> iconFile()
{
    const uint8_t header[] = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0, 8, 0, 0, 0, 22, 0, 0, 0};
    // The vector must be at least as long as the header, since std::copy overwrites and does not
    // grow it. The 22 header bytes go in front and eight filler bytes remain.
    std::vector<uint8_t> f(30, 0x11);
    std::copy(std::begin(header), std::end(header), f.begin());
    return f;
}

TEST(ProjectTexture, PictureWithoutBitmapFailsAtTheFirstPixelAfterItsMapping)
{
    TempFolder folder;
    folder.write("i.ico", iconFile());
    Picture icon;
    icon.loadFromFile(folder / "i.ico");
    // Without this check, a file loaded as some other kind would make the cases below test
    // something else.
    ASSERT_EQ(icon.kind(), Picture::Kind::Icon);
    const Picture bitmap = pictureOf(numberedTexture(32, 16));
    struct Case {
        const char* what;
        bool iconTexture;
        int32_t width;
        std::string error;
    } cases[] = {
        {"icon texture", true, 32, messages::kNoBitmap},
        {"icon output", false, 32, messages::kNoBitmap},
        {"the mapping of (0, 0) fails first", true, 3, EInvalidFloatOperation().message()},
    };
    for (const Case& c : cases) {
        // The icon takes one side and the bitmap the other. In the third case the texture is an
        // icon too, yet the error is that of the mapping at width 3, which shows that the mapping
        // runs before the texture is read.
        Picture output = c.iconTexture ? bitmap : icon;
        const CommandRun r = project(kPlain, c.width, c.iconTexture ? icon : bitmap, output, folder / "o.bmp");
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.captions, std::vector<std::string>{"0%"}) << c.what;
        if (c.iconTexture) {
            // Checked only when the output is the bitmap, which must come through the failure byte
            // for byte.
            EXPECT_EQ(output.bitmap().toBytes(), bitmap.bitmap().toBytes()) << c.what;
        }
    }
    // The icon written at the start is the only entry left: no case saved an output.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"i.ico"});
}

// Latitude 9 at W = 4000 lands pixel (0, 900) exactly on a texture pole, where
// rounding carries the sine a hair past 1: the command still completes.
TEST(ProjectTexture, ExactPoleHitProjectsCompletelyAndSavesItsFile)
{
    TempFolder folder;
    Bitmap texture = Bitmap::filled(4000, 2000, 8, kBlack);
    // Column 0 gets index bytes that change from row to row, while the rest of the texture stays
    // uniform. The remainder by 251 keeps them within a byte.
    for (int32_t y = 0; y < 2000; ++y) texture.row(y)[0] = uint8_t(y % 251);
    const Picture source = pictureOf(std::move(texture));
    Picture output = source;
    const CommandRun r = project({"9", "0", "0"}, 4000, source, output, (folder / "big.bmp"));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.captions.back(), "100%");
    EXPECT_TRUE(std::filesystem::exists(r.file));
    // Row 900 lies 100 rows above the middle of the 2000, and 100 × 180 / 2000 is the 9 degrees
    // given as latitude. The setup is rebuilt from numbers instead of texts, and the mapping names
    // the source pixel the command should have copied.
    const MappingSetup setup = MappingSetup::from(mappingGeometry(4000), projectionAngleInputs(4000, 9, 0, 0));
    const SourcePixel pole = MapToSource(setup, 0, 900);
    EXPECT_EQ(output.bitmap().pixel(0, 900), source.bitmap().pixel(pole.column, pole.row));
}
