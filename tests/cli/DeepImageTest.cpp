// PNG, JPEG and TIFF textures at their own depth: projected with nearest, every
// output sample is the texture sample MapToSource names (black outside),
// and the output keeps the texture's form and, for TIFF, its compression.
#include "CliFixture.h"

#include "imagefiles/RasterSamples.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "projection/MapToSource.h"
#include "cli/CliCommands.h"
#include "commands/ProjectCommand.h"
#include "render/ExactBands.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace gyrelle::cli::testing {
namespace {

using namespace imagefiles;
using imagefiles::testing::FormOf;
using imagefiles::testing::PatternRaster;

// The angles stay text because they go both onto the command line and into ParseMappingSetup in
// Expected, so both sides start from the same digits.
struct Angles {
    const char* lat;
    const char* lon;
    const char* scroll;
};

// Latitude 100 puts the pole rows' sources above the texture: black.
constexpr Angles kAngles[] = {{"27.1", "122.9", "347.1"}, {"100", "10", "20"}};

CliResult Project(const std::string& texture, const std::string& output, const Angles& a,
                  const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {"project", texture, "--lat", a.lat, "--lon", a.lon, "--scroll", a.scroll,
                                     "-o", output};
    args.insert(args.end(), more.begin(), more.end());
    return RunCliWith(args);
}

// The output the mapping itself says, pixel by pixel.
Raster Expected(const Raster& texture, const Angles& a)
{
    // The setup depends on the texture's width as well as on the angles, so it has to be made anew
    // for each texture.
    const MappingSetup setup = ParseMappingSetup({a.lat, a.lon, a.scroll}, kCommandLineSeparator, int32_t(texture.width()));
    Raster out = Raster::uninitialised(texture.form());
    const size_t pixel = size_t(texture.layout().bytesPerPixel());
    // What black is in bytes depends on the form; in a palette image, for one, a pixel is an index
    // and not a colour.
    const std::vector<uint8_t> black = render::BlackPixel(texture.form());
    for (uint32_t y = 0; y < texture.height(); ++y) {
        // Rows from the mapping's height on are outside the picture being turned and must come
        // through unchanged. The output has the texture's form, so a whole row can be copied with
        // the texture's stride.
        if (int64_t(y) >= setup.geometry.height) {
            std::memcpy(out.row(y), texture.row(y), texture.stride());
            continue;
        }
        for (uint32_t x = 0; x < texture.width(); ++x) {
            const SourcePixel p = MapToSource(setup, int32_t(x), int32_t(y));
            // The casts fold two checks into one: a column of -1 becomes 4294967295, which is not
            // below the width, so values under zero count as outside just as values past the edge
            // do. The answer is needed before the source row is fetched below.
            const bool inside = uint32_t(p.column) < texture.width() && uint32_t(p.row) < texture.height();
            // Copying whole pixels as bytes avoids converting samples at any depth. It needs each
            // pixel to take a whole number of bytes, also in the 1-bit and 4-bit cases.
            std::memcpy(out.row(y) + x * pixel,
                        inside ? texture.row(uint32_t(p.row)) + size_t(p.column) * pixel : black.data(), pixel);
        }
    }
    return out;
}

// An empty compression means the texture is not a TIFF, and the test then skips the header checks
// for compression and BigTIFF. The extension names both the input and the output, so the two files
// are of one kind.
struct DeepCase {
    const char* name;
    const char* extension;
    ColourModel model;
    int bits;
    SampleKind kind;
    std::optional<TiffCompression> compression; // of the texture, for TIFF
    bool bigTiff;
};

const DeepCase kCases[] = {
    {"png grey8", "png", ColourModel::Grey, 8, SampleKind::Unsigned, {}, false},
    {"png grey16", "png", ColourModel::Grey, 16, SampleKind::Unsigned, {}, false},
    {"png grey1", "png", ColourModel::Grey, 1, SampleKind::Unsigned, {}, false},
    {"png greyalpha16", "png", ColourModel::GreyAlpha, 16, SampleKind::Unsigned, {}, false},
    {"png rgb8", "png", ColourModel::Rgb, 8, SampleKind::Unsigned, {}, false},
    {"png rgb16", "png", ColourModel::Rgb, 16, SampleKind::Unsigned, {}, false},
    {"png rgba8", "png", ColourModel::Rgba, 8, SampleKind::Unsigned, {}, false},
    {"png palette4", "png", ColourModel::Palette, 4, SampleKind::Unsigned, {}, false},
    {"png palette8", "png", ColourModel::Palette, 8, SampleKind::Unsigned, {}, false},
    {"tiff rgb8 deflate", "tif", ColourModel::Rgb, 8, SampleKind::Unsigned, TiffCompression::Deflate, false},
    {"tiff rgb16 lzw", "tif", ColourModel::Rgb, 16, SampleKind::Unsigned, TiffCompression::Lzw, false},
    {"tiff rgba16 zstd", "tiff", ColourModel::Rgba, 16, SampleKind::Unsigned, TiffCompression::Zstd, false},
    {"tiff grey float none", "tif", ColourModel::Grey, 32, SampleKind::Float, TiffCompression::None, false},
    {"tiff rgba float deflate", "tif", ColourModel::Rgba, 32, SampleKind::Float, TiffCompression::Deflate, false},
    {"tiff palette8 packbits", "tif", ColourModel::Palette, 8, SampleKind::Unsigned, TiffCompression::PackBits,
     false},
    {"bigtiff greyalpha8", "tif", ColourModel::GreyAlpha, 8, SampleKind::Unsigned, TiffCompression::Deflate, true},
};

class DeepImages : public CliTest {};

TEST_F(DeepImages, NearestCopiesEverySampleAndKeepsTheForm)
{
    for (const DeepCase& c : kCases) {
        // 64 wide; 40 high, so rows 32 … 39 are the texture's own.
        RasterForm form = FormOf(64, 40, c.model, c.bits, c.kind);
        // A TIFF colour map holds red, green and blue but no alpha, so the entries are made
        // opaque; otherwise the pattern would carry an alpha the file has no place for.
        if (std::string(c.extension) != "png")
            for (PaletteEntry& e : form.palette)
                e.alpha = 0xFFFF;
        const Raster texture = PatternRaster(form, 7);
        const std::string in = std::string("sky.") + c.extension;
        const std::string out = std::string("out.") + c.extension;
        WriteSettings s;
        s.tiffCompression = c.compression;
        s.bigTiff = c.bigTiff;
        writeImageFile(in, texture, s);
        for (const Angles& a : kAngles) {
            SCOPED_TRACE(std::string(c.name) + " at latitude " + a.lat);
            const CliResult r = Project(in, out, a);
            // This must hold before anything is opened: the output name is used again from case to
            // case, so after a failure the file read could be an older one.
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, out + "\n");
            const auto reader = openImage(out);
            if (c.compression) {
                EXPECT_EQ(reader->header().compression, *c.compression);
                EXPECT_EQ(reader->header().bigTiff, c.bigTiff);
            }
            EXPECT_TRUE(imagefiles::testing::SameSamples(Expected(texture, a), reader->read()));
        }
    }
}

TEST_F(DeepImages, SixteenBitPngKeepsItsLowBits)
{
    const Raster texture = PatternRaster(FormOf(128, 64, ColourModel::Rgb, 16), 3);
    writeImageFile("deep.png", texture);
    ASSERT_EQ(Project("deep.png", "deep-out.png", kAngles[0]).status, 0);
    const Raster out = readImage("deep-out.png");
    ASSERT_EQ(out.layout().bitsPerSample, 16);
    // The low bytes take every value, as the texture's do: nothing went
    // through 8 bits on the way.
    std::vector<bool> seen(256);
    for (uint32_t y = 0; y < out.height(); ++y)
        for (uint32_t i = 0; i < out.width() * 3; ++i) {
            uint16_t v;
            // The sample is copied out in the machine's own byte order and without an alignment
            // requirement, so v & 0xFF is its low byte on any host.
            std::memcpy(&v, out.row(y) + 2 * i, 2);
            seen[v & 0xFF] = true;
        }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
    // The count above says nothing about where a value stands; this ties each sample to its pixel.
    EXPECT_TRUE(imagefiles::testing::SameSamples(Expected(texture, kAngles[0]), out));
}

TEST_F(DeepImages, EightBitFilesTurnAsTheirBmpDoes)
{
    // The same picture as a 24-bit BMP and as a PNG: the bitmap kernel and
    // the sample copy agree on every pixel.
    Bitmap trueColour = Bitmap::filled(96, 48, 24, kBlack);
    RasterForm rgbForm = FormOf(96, 48, ColourModel::Rgb, 8);
    Raster rgbRaster = Raster::uninitialised(rgbForm);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x) {
            // Each channel fits a byte (95 * 2 = 190, 47 * 5 = 235, and x ^ y is at most 127), and
            // red and green together name the pixel, so a pixel taken from a wrong place shows up
            // as a wrong colour.
            const Color c = rgb(uint8_t(x * 2), uint8_t(y * 5), uint8_t(x ^ y));
            trueColour.setPixel(x, y, c);
            uint8_t* p = rgbRaster.row(uint32_t(y)) + 3 * x;
            p[0] = red(c);
            p[1] = green(c);
            p[2] = blue(c);
        }
    trueColour.save("sky.bmp");
    writeImageFile("sky.png", rgbRaster);
    for (const Angles& a : kAngles) {
        ASSERT_EQ(Project("sky.bmp", "from-bmp.bmp", a).status, 0);
        ASSERT_EQ(Project("sky.png", "from-png.png", a).status, 0);
        const Bitmap fromBmp = Bitmap::load("from-bmp.bmp");
        const Raster fromPng = readImage("from-png.png");
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 96; ++x) {
                const uint8_t* p = fromPng.row(y) + 3 * x;
                ASSERT_EQ(rgb(p[0], p[1], p[2]), fromBmp.pixel(int32_t(x), int32_t(y))) << x << "," << y;
            }
    }
}

TEST_F(DeepImages, AMappingFaultEndsTheCommandAndLeavesNoFile)
{
    // W = 3: every pixel faults (Q = 0), which the command line names. A
    // longitude of 1e30: every column sum is beyond the truncation's range.
    writeImageFile("three.png", PatternRaster(FormOf(3, 1, ColourModel::Grey, 8)));
    writeImageFile("sky.png", PatternRaster(FormOf(64, 32, ColourModel::Rgb, 16)));
    // The two faults come from different inputs: the first from the texture's width with ordinary
    // angles, the second from an angle with a texture of ordinary size.
    const struct {
        const char* texture;
        Angles angles;
        const char* message;
    } cases[] = {
        {"three.png", {"9", "0", "0"}, "a texture must be at least 4 pixels wide for the exact mapping; use a filter"},
        {"sky.png", {"9", "1e30", "0"}, "Opération en virgule flottante incorrecte"},
    };
    for (const auto& c : cases) {
        const CliResult r = Project(c.texture, "out.png", c.angles);
        EXPECT_EQ(r.status, 1) << c.texture;
        // The whole error stream is compared, accents included, so one prefixed line is expected
        // and this source must keep the encoding the program writes.
        EXPECT_EQ(r.err, std::string("gyrelle-cli: ") + c.message + "\n") << c.texture;
        EXPECT_FALSE(FileExists("out.png"));
    }
}

TEST_F(DeepImages, ATrueColourBmpStreamedIntoPngOrTiffHoldsItsBmpOutputsColours)
{
    // 60 rows: rows 48 … 59 are the texture's own. Latitude 100 puts black
    // in the top rows.
    Bitmap texture = Bitmap::filled(96, 60, 24, kBlack);
    // Red is x * 2 + 1 and so at least 1: no texture pixel is black, and black in an output can
    // come only from outside the texture. Blue wraps, as in 95 * 59 = 5605, which becomes 229.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 96; ++x)
            texture.setPixel(x, y, rgb(uint8_t(x * 2 + 1), uint8_t(y * 4), uint8_t(x * y)));
    texture.save("tall.bmp");
    for (const Angles& a : kAngles) {
        // The command's own BMP output is the reference here, not the mapping, so the test says
        // that the output kinds agree. It is made again for each angle before the other kinds are
        // compared.
        ASSERT_EQ(Project("tall.bmp", "tall-out.bmp", a).status, 0);
        const Bitmap expected = Bitmap::load("tall-out.bmp");
        for (const char* out : {"tall-out.png", "tall-out.tif"}) {
            const CliResult r = Project("tall.bmp", out, a);
            ASSERT_EQ(r.status, 0) << r.err;
            const Raster written = readImage(out);
            // The texture's own rows must be in the output too: an image of the 48 mapped rows
            // alone would send the loop past its end.
            ASSERT_EQ(written.height(), 60u);
            for (uint32_t y = 0; y < 60; ++y)
                for (uint32_t x = 0; x < 96; ++x) {
                    const uint8_t* p = written.row(y) + 3 * x;
                    ASSERT_EQ(rgb(p[0], p[1], p[2]), expected.pixel(int32_t(x), int32_t(y)))
                        << out << " at " << x << "," << y << ", latitude " << a.lat;
                }
        }
    }
}

// With an empty message the test accepts either the truncated or the damaged wording, for a cut
// whose effect depends on the kind of file.
struct BadTexture {
    const char* name;
    size_t keep; // bytes kept of a good file; 0: garbage
    std::string message;
};

TEST_F(DeepImages, CutAndDamagedTexturesFailWithTheirMessage)
{
    const Raster sky = PatternRaster(FormOf(64, 32, ColourModel::Rgb, 8), 5);
    for (const char* ext : {"png", "jpg", "tif"}) {
        writeImageFile(std::string("good.") + ext, sky);
        const std::string bytes = FileBytes(std::string("good.") + ext);
        const std::string kind = std::string(ext) == "png" ? "PNG" : std::string(ext) == "jpg" ? "JPEG" : "TIFF";
        const BadTexture cases[] = {
            {"half", bytes.size() / 2, kind + " file is truncated"},
            {"all but one byte", bytes.size() - 1, ""},
            {"garbage", 0, "the file is not a " + kind + " file"},
        };
        for (const BadTexture& b : cases) {
            SCOPED_TRACE(std::string(ext) + " " + b.name);
            const std::string name = std::string("bad.") + ext;
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the command opens it. Opening it also empties the bad file of
            // the case before.
            std::ofstream(name, std::ios::binary)
                << (b.keep ? bytes.substr(0, b.keep) : std::string("GIF89a and then some"));
            const CliResult r = Project(name, "out.png", kAngles[0]);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            if (!b.message.empty())
                EXPECT_EQ(r.err, "gyrelle-cli: " + b.message + "\n");
            else // the last byte: the end marker or the directory's last byte
                EXPECT_TRUE(r.err.find(" file is truncated") != std::string::npos
                            || r.err.find(" file is damaged") != std::string::npos) << r.err;
            EXPECT_FALSE(FileExists("out.png"));
        }
    }
}

TEST_F(DeepImages, FormsAnOutputCannotHoldAreRefusedBeforeTheWork)
{
    writeImageFile("float.tif", PatternRaster(FormOf(16, 8, ColourModel::Grey, 32, SampleKind::Float)));
    for (const char* out : {"out.png", "out.jpg", "out.bmp"}) {
        const CliResult r = Project("float.tif", out, kAngles[0]);
        // Status 1, not 2: the command line is well formed, and it is the texture's samples that
        // the output kind cannot hold.
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(r.err.find("holds no floating-point samples: write the output as TIFF"), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(out));
    }
    // A bad --compression is a usage error, for the output's kind.
    EXPECT_EQ(Project("float.tif", "out.tif", kAngles[0], {"--compression", "9"}).status, 2);
    // The float texture would also be refused for PNG and BMP, with status 1. Expecting 2 means
    // the option's value is judged before the texture's form.
    EXPECT_EQ(Project("float.tif", "out.png", kAngles[0], {"--compression", "deflate"}).status, 2);
    EXPECT_EQ(Project("float.tif", "out.bmp", kAngles[0], {"--compression", "6"}).status, 2);
}

TEST_F(DeepImages, CompressionIsTheOutputsOrTheTexturesScheme)
{
    WriteSettings lzw;
    lzw.tiffCompression = TiffCompression::Lzw;
    writeImageFile("sky.tif", PatternRaster(FormOf(64, 32, ColourModel::Rgb, 8)), lzw);
    // There is no --compression here, so the LZW of the input must carry over, and not the deflate
    // that a PNG input leads to below.
    ASSERT_EQ(Project("sky.tif", "kept.tif", kAngles[0]).status, 0);
    EXPECT_EQ(openImage("kept.tif")->header().compression, TiffCompression::Lzw);
    ASSERT_EQ(Project("sky.tif", "told.tif", kAngles[0], {"--compression", "zstd:3"}).status, 0);
    EXPECT_EQ(openImage("told.tif")->header().compression, TiffCompression::Zstd);
    // From another kind, TIFF outputs are deflated.
    writeImageFile("sky.png", PatternRaster(FormOf(64, 32, ColourModel::Rgb, 8)));
    ASSERT_EQ(Project("sky.png", "new.tif", kAngles[0]).status, 0);
    EXPECT_EQ(openImage("new.tif")->header().compression, TiffCompression::Deflate);
    // JPEG quality: a higher one gives a larger file.
    ASSERT_EQ(Project("sky.png", "q20.jpg", kAngles[0], {"--compression", "20"}).status, 0);
    ASSERT_EQ(Project("sky.png", "q95.jpg", kAngles[0], {"--compression", "95"}).status, 0);
    // Both files hold the same mapped picture, so their sizes differ by quality alone.
    EXPECT_LT(FileBytes("q20.jpg").size(), FileBytes("q95.jpg").size());
}

} // namespace
} // namespace gyrelle::cli::testing
