// The projection command over plain data: its order of steps, its captions,
// its output name and file, and what each failure leaves behind.
#include "ProjectionTestSupport.h"

#include "../platform/TempFolder.h"
#include "platform/Exceptions.h"
#include "projection/EntryQuantities.h"
#include "projection/ProjectionCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

using namespace gyrelle;
using namespace gyrelle::test;

namespace {

// What one run of the command leaves behind, so a test can check all of it after a failure too. An
// empty error means nothing was thrown. The file name is assigned only when the command returns,
// so it stays empty after a failure, while captions told before the throw are kept.
struct CommandRun {
    std::string error;
    std::vector<std::string> captions;
    std::string file;
};

// Runs the command and turns its Exception into text; anything thrown of another type escapes and
// fails the test. The output picture is changed in place, so the caller can see which pixels were
// written before an error.
CommandRun project(const ProjectionTexts& texts, int32_t width, const Picture& texture, Picture& output,
            const std::string& name, const ProjectionOptions& options = {})
{
    CommandRun r;
    try {
        // The callback appends to a plain vector with no lock, so captions have to arrive one at a
        // time and in order, even when the options ask for two threads.
        r.file = ProjectTexture(texts, width, texture, output, name,
                                [&](const std::string& c) { r.captions.push_back(c); }, options);
    } catch (const Exception& e) {
        r.error = e.message();
    }
    return r;
}

const ProjectionTexts kPlain{"27.1", "122.9", "347.1"};

} // namespace

TEST(OutputFileName, TextureNameLosesFourCharactersAndTakesTheTextsAsTheyStand)
{
    // The cut is four characters whatever they are, not a search for an extension: "ab" is shorter
    // than that and leaves nothing. In "ciel.bmé" a cut of four bytes would leave "ciel." because
    // é takes two. The ending added is lower-case ".bmp" even after ".BMP", and a negative text
    // keeps its sign, hence the double hyphen.
    struct Case {
        std::string texture;
        ProjectionTexts texts;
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
    // Ties go to the even neighbour: 512 of 4096 is 12.5 and gives 12, while 1536 is 37.5 and
    // gives 38. Column 4095 is 99.98 and already reads 100%. The cases list width first, but
    // ProgressCaption takes the column first.
    struct Case {
        int32_t width, column;
        const char* caption;
    } cases[] = {
        {4096, 0, "0%"},    {4096, 512, "12%"},  {4096, 1536, "38%"}, {4096, 2048, "50%"},
        {4096, 2560, "62%"}, {4096, 3584, "88%"}, {4096, 4095, "100%"}, {1000, 5, "0%"},
        {1000, 15, "2%"},   {1000, 25, "2%"},    {8, 7, "88%"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressCaption(c.column, c.width), c.caption) << c.width << " " << c.column;
}

TEST(ProjectTexture, TellsEachColumnsCaptionOnceInOrderAndEndsOnTheLast)
{
    const Picture texture = pictureOf(numberedTexture(8, 4));
    Picture output = texture;
    TempFolder folder;
    const CommandRun r = project(kPlain, 8, texture, output, (folder / "t.bmp"));
    EXPECT_EQ(r.error, "");
    // Eight columns step by 12.5, so the last, column 7, is at 87.5 and the run ends on 88%, not
    // 100%.
    EXPECT_EQ(r.captions, (std::vector<std::string>{"0%", "12%", "25%", "38%", "50%", "62%", "75%", "88%"}));

    // Many columns per percentage: each text once, in order, none missing.
    const Picture wide = pictureOf(numberedTexture(1000, 500));
    Picture wideOut = wide;
    for (unsigned threads : {1u, 2u}) {
        const CommandRun w = project(kPlain, 1000, wide, wideOut, (folder / "w.bmp"), ProjectionOptions{threads});
        // Column 999 of 1000 is 99.9 percent and rounds to 100, so every whole number from 0 to
        // 100 turns up: 101 texts.
        ASSERT_EQ(w.captions.size(), 101u);
        for (int i = 0; i <= 100; ++i) EXPECT_EQ(w.captions[size_t(i)], std::to_string(i) + "%");
    }
}

TEST(ProjectTexture, SavedFileHoldsTheMappingOfEveryPixelAndKeepsLowerRows)
{
    TempFolder folder;
    // A texture taller than W div 2 rows: rows from H down keep their pixels.
    const Bitmap texture = numberedTexture(64, 40);
    const Picture source = pictureOf(texture);
    // Besides ordinary angles, these go past the usual ranges: a latitude over 90, a longitude of
    // 1e9 and a scroll of -700 must all map without an error.
    struct Case {
        ProjectionTexts texts;
    } cases[] = {{kPlain}, {{"100", "0", "0"}}, {{"-30", "-10", "12.5"}}, {{"90", "0", "0"}}, {{"9", "1e9", "-700"}}};
    for (const Case& c : cases) {
        Picture output = source;
        const CommandRun r = project(c.texts, 64, source, output, (folder / "tex.bmp"));
        ASSERT_EQ(r.error, "");
        // The texts enter the name unchanged, so -30, -10 and 12.5 give "tex--30--10-12.5.bmp".
        const std::string file = (folder / "tex-" + c.texts.latitude + "-" + c.texts.longitude + "-" + c.texts.scroll + ".bmp");
        ASSERT_EQ(r.file, file);
        const Bitmap saved = Bitmap::load(file);
        ASSERT_EQ(saved.width(), 64);
        ASSERT_EQ(saved.height(), 40);
        // The expected mapping is built here from the same numbers. Scroll is read with stold, the
        // other two with stod, because scroll enters the mapping in the wider type; narrowing it
        // first could move a pixel to a neighbouring source.
        const MappingSetup setup = MappingSetup::from(
            mappingGeometry(64), projectionEntry(64, std::stod(c.texts.latitude), std::stod(c.texts.longitude),
                                                 std::stold(c.texts.scroll)));
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                Color expected = texture.pixel(x, y);
                // Width 64 gives 32 projected rows. Rows 32 to 39 keep what the output held
                // before, which here is the texture's own pixels, as the output began as a copy of
                // it.
                if (y < 32) {
                    const SourcePixel s = MapToSource(setup, x, y);
                    expected = texture.pixel(s.column, s.row);
                    // A source pixel that yields the invalid colour is stored as black, which
                    // latitude 100 brings about in row 0.
                    if (expected == kInvalidColor) expected = kBlack;
                }
                ASSERT_EQ(saved.pixel(x, y), expected) << c.texts.latitude << " (" << x << ", " << y << ")";
            }
    }
}

TEST(ProjectTexture, LatitudeBeyondNinetyReadsAboveTheTextureAsBlackInTheFirstRowOnly)
{
    TempFolder folder;
    const Picture source = pictureOf(numberedTexture(64, 32));
    Picture output = source;
    ASSERT_EQ(project({"100", "0", "0"}, 64, source, output, (folder / "t.bmp")).error, "");
    for (int32_t x = 0; x < 64; ++x) {
        EXPECT_EQ(output.bitmap().pixel(x, 0), kBlack);
        EXPECT_NE(output.bitmap().pixel(x, 1), kBlack);
    }
}

TEST(ProjectTexture, PaletteTextureKeepsItsDepthAndColourTable)
{
    TempFolder folder;
    Bitmap texture = Bitmap::filled(32, 16, 8, kBlack);
    // Each colour is taken from the texture's own table, so it has an exact entry. The largest
    // index is 31 * 7 + 15 = 232, so the modulo never wraps at this size.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) texture.setPixel(x, y, texture.colorTable()[size_t((x * 7 + y) % 256)]);
    const Picture source = pictureOf(texture);
    Picture output = source;
    const CommandRun r = project(kPlain, 32, source, output, (folder / "pal.bmp"));
    ASSERT_EQ(r.error, "");
    const Bitmap saved = Bitmap::load(r.file);
    EXPECT_EQ(saved.bitCount(), 8);
    EXPECT_EQ(saved.colorTable(), texture.colorTable());
    EXPECT_EQ(saved.toBytes(), output.bitmap().toBytes());
}

TEST(ProjectTexture, SecondRunEqualsASingleRun)
{
    // The second run starts from an output already projected once. It matches a fresh run because
    // pixels are read from the source alone and all 24 rows, half of width 48, are overwritten.
    TempFolder folder;
    const Picture source = pictureOf(numberedTexture(48, 24));
    Picture twice = source, once = source;
    ASSERT_EQ(project({"-40", "33", "5"}, 48, source, twice, (folder / "a.bmp")).error, "");
    ASSERT_EQ(project({"60", "-200", "100"}, 48, source, twice, (folder / "a.bmp")).error, "");
    ASSERT_EQ(project({"60", "-200", "100"}, 48, source, once, (folder / "b.bmp")).error, "");
    EXPECT_EQ(twice.bitmap().toBytes(), once.bitmap().toBytes());
}

// Each failure: its message, the captions told, whether pixels were written,
// and that no file appears.
TEST(ProjectTexture, FailuresEndTheCommandWhereTheyHappenAndSaveNothing)
{
    TempFolder folder;
    // Empty captions mean the failure came before the first column; a lone "0%" means it came in
    // mapping the first pixel. At width 0 the bad scroll text goes unreported because the division
    // by the width fails first. Scroll 2e310 can be read in extended precision, but in radians it
    // is about 3.5e308, above the largest double of about 1.8e308.
    struct Case {
        const char* what;
        ProjectionTexts texts;
        int32_t width;
        std::string error;
        std::vector<std::string> captions;
    } cases[] = {
        {"latitude text", {"27,1", "0", "0"}, 16, messages::notAFloat("27,1"), {}},
        {"longitude text", {"0", "", "0"}, 16, messages::notAFloat(""), {}},
        {"scroll text", {"0", "0", "x"}, 16, messages::notAFloat("x"), {}},
        {"latitude beyond a double", {"1e400", "0", "0"}, 16, EOverflow().message(), {}},
        {"scroll beyond a double in radians", {"0", "0", "2e310"}, 16, EOverflow().message(), {}},
        {"no texture width, scroll not read", {"0", "0", "x"}, 0, EZeroDivide().message(), {}},
        {"W = 2", {"0", "0", "0"}, 2, EInvalidOp().message(), {"0%"}},
        {"W = 3", {"0", "0", "0"}, 3, EInvalidOp().message(), {"0%"}},
        {"longitude past the truncation", {"0", "1e30", "0"}, 16, EInvalidOp().message(), {"0%"}},
    };
    for (const Case& c : cases) {
        const Picture source = pictureOf(numberedTexture(16, 8));
        Picture output = source;
        // The address difference gives the case's index, which works only while c is a reference
        // into the array.
        const std::string name = (folder / "f" + std::to_string(&c - cases) + ".bmp");
        const CommandRun r = project(c.texts, c.width, source, output, name);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.captions, c.captions) << c.what;
        EXPECT_EQ(output.bitmap().toBytes(), source.bitmap().toBytes()) << c.what << ": no pixel written";
        EXPECT_TRUE(folder.entries().empty()) << c.what;
    }
}

TEST(ProjectTexture, OneColumnTextureWritesNoPixelAndSavesTheOutputAsLoaded)
{
    TempFolder folder;
    const Picture source = pictureOf(numberedTexture(1, 3));
    // The output gets a colour of its own, so a copy of the texture would show. Width 1 gives 1
    // div 2 = 0 rows, so no pixel is mapped and the error seen at width 2, which has one row,
    // cannot arise.
    Picture output = pictureOf(Bitmap::filled(1, 3, 24, rgb(1, 2, 3)));
    const CommandRun r = project(kPlain, 1, source, output, (folder / "one.bmp"));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.captions, std::vector<std::string>{"0%"});
    EXPECT_EQ(Bitmap::load(r.file).toBytes(), Bitmap::filled(1, 3, 24, rgb(1, 2, 3)).toBytes());
}

// A 32 × 32 icon file with one image: enough for the picture to load as an icon.
std::vector<uint8_t> iconFile()
{
    const uint8_t header[] = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0, 8, 0, 0, 0, 22, 0, 0, 0};
    // The header fills the first 22 of the 30 bytes; the other eight stay as filler.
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
    ASSERT_EQ(icon.kind(), Picture::Kind::Icon);
    const Picture bitmap = pictureOf(numberedTexture(32, 16));
    // Exactly one of the two pictures is the icon in each case. Width 3 shows the order within a
    // pixel: its mapping fails before the missing bitmap is noticed.
    struct Case {
        const char* what;
        bool iconTexture;
        int32_t width;
        std::string error;
    } cases[] = {
        {"icon texture", true, 32, messages::kNoBitmap},
        {"icon output", false, 32, messages::kNoBitmap},
        {"the mapping of (0, 0) fails first", true, 3, EInvalidOp().message()},
    };
    for (const Case& c : cases) {
        Picture output = c.iconTexture ? bitmap : icon;
        const CommandRun r = project(kPlain, c.width, c.iconTexture ? icon : bitmap, output, folder / "o.bmp");
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.captions, std::vector<std::string>{"0%"}) << c.what;
        // Only a bitmap output has pixels to compare; an icon has none to ask for.
        if (c.iconTexture) {
            EXPECT_EQ(output.bitmap().toBytes(), bitmap.bitmap().toBytes()) << c.what;
        }
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"i.ico"});
}

TEST(ProjectTexture, UnwritableFolderKeepsTheCompleteImageInMemoryAndWritesNoFile)
{
    TempFolder folder;
    const Picture source = pictureOf(numberedTexture(32, 16));
    Picture output = source;
    const std::string name = (folder / "missing/tex.bmp");
    const CommandRun r = project(kPlain, 32, source, output, name);
    EXPECT_EQ(r.error, EFCreateError((folder / "missing/tex-27.1-122.9-347.1.bmp")).message());
    // Saving comes last, so the failed run must hold the same pixels as one that could save. The
    // missing folder must not be created on the way.
    Picture expected = source;
    ASSERT_EQ(project(kPlain, 32, source, expected, (folder / "ok.bmp")).error, "");
    EXPECT_EQ(output.bitmap().toBytes(), expected.bitmap().toBytes());
    EXPECT_FALSE(std::filesystem::exists((folder / "missing")));
}

// Latitude 9 at W = 4000 lands pixel (0, 900) exactly on a texture pole, where
// rounding carries the sine a hair past 1: the command still completes.
TEST(ProjectTexture, ExactPoleHitProjectsCompletelyAndSavesItsFile)
{
    TempFolder folder;
    Bitmap texture = Bitmap::filled(4000, 2000, 8, kBlack);
    // Only column 0 is marked, with neighbouring rows given different indexes, so a source one row
    // off would show. A row spans 180 / 2000 = 0.09 degrees, which puts row 900 100 rows, or
    // exactly 9 degrees, from the middle.
    for (int32_t y = 0; y < 2000; ++y) texture.row(y)[0] = uint8_t(y % 251);
    const Picture source = pictureOf(std::move(texture));
    Picture output = source;
    const CommandRun r = project({"9", "0", "0"}, 4000, source, output, (folder / "big.bmp"));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.captions.back(), "100%");
    EXPECT_TRUE(std::filesystem::exists(r.file));
    const MappingSetup setup = MappingSetup::from(mappingGeometry(4000), projectionEntry(4000, 9, 0, 0));
    const SourcePixel pole = MapToSource(setup, 0, 900);
    EXPECT_EQ(output.bitmap().pixel(0, 900), source.bitmap().pixel(pole.column, pole.row));
}
