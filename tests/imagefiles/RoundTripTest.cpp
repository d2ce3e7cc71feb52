// Every form each format holds comes back as it went out: depth, layout,
// alpha, palette and every sample.
#include "RasterSamples.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "platform/TempFolder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace gyrelle::imagefiles::testing {
namespace {

// A pixel form with the name that appears in failure messages and in the names of the files
// written.
struct Form {
    const char* name;
    ColourModel model;
    int bits;
    SampleKind kind;
};

// Used by the PNG test and, with float forms added, by the TIFF test, so a form added here must be
// one that both formats can hold.
constexpr Form kPngForms[] = {
    {"grey1", ColourModel::Grey, 1, SampleKind::Unsigned},
    {"grey2", ColourModel::Grey, 2, SampleKind::Unsigned},
    {"grey4", ColourModel::Grey, 4, SampleKind::Unsigned},
    {"grey8", ColourModel::Grey, 8, SampleKind::Unsigned},
    {"grey16", ColourModel::Grey, 16, SampleKind::Unsigned},
    {"greyalpha8", ColourModel::GreyAlpha, 8, SampleKind::Unsigned},
    {"greyalpha16", ColourModel::GreyAlpha, 16, SampleKind::Unsigned},
    {"rgb8", ColourModel::Rgb, 8, SampleKind::Unsigned},
    {"rgb16", ColourModel::Rgb, 16, SampleKind::Unsigned},
    {"rgba8", ColourModel::Rgba, 8, SampleKind::Unsigned},
    {"rgba16", ColourModel::Rgba, 16, SampleKind::Unsigned},
    {"palette1", ColourModel::Palette, 1, SampleKind::Unsigned},
    {"palette4", ColourModel::Palette, 4, SampleKind::Unsigned},
    {"palette8", ColourModel::Palette, 8, SampleKind::Unsigned},
};

TEST(RoundTrip, PngKeepsEveryForm)
{
    gyrelle::test::TempFolder folder;
    for (const Form& f : kPngForms) {
        SCOPED_TRACE(f.name);
        // An odd width, so packed rows end inside a byte.
        const Raster original = PatternRaster(FormOf(37, 11, f.model, f.bits, f.kind));
        const std::string name = folder / (std::string(f.name) + ".png");
        writeImageFile(name, original);
        const auto reader = openImage(name);
        // The kind comes from the reader's header, which shows that the name's extension led the
        // writer to the right format.
        EXPECT_EQ(reader->header().kind, FileKind::Png);
        EXPECT_TRUE(SameSamples(original, reader->read()));
    }
}

TEST(RoundTrip, PngStreamOfManyPiecesOnSeveralThreads)
{
    // Rows of more than one batch (4 MiB), each deflated in several pieces
    // primed with the previous one's window. zlib itself checks the joined
    // stream and its Adler-32 when reading back.
    gyrelle::test::TempFolder folder;
    // 2048 * 3 bytes a row over 1100 rows is 6758400 bytes, past one batch of 4 MiB but short of
    // two, so the last batch is a partial one.
    const Raster original = PatternRaster(FormOf(2048, 1100, ColourModel::Rgb, 8), 3);
    // The picture must come back the same whatever the number of threads; the files themselves are
    // not compared with each other.
    for (unsigned threads : {1u, 2u, 3u}) {
        WriteSettings s;
        s.threads = threads;
        s.level = 1;
        const std::string name = folder / ("big" + std::to_string(threads) + ".png");
        writeImageFile(name, original, s);
        EXPECT_TRUE(SameSamples(original, readImage(name))) << threads << " threads";
    }
}

TEST(RoundTrip, PngKeepsItsTransparentColour)
{
    gyrelle::test::TempFolder folder;
    RasterForm form = FormOf(5, 3, ColourModel::Rgb, 16);
    // One value a channel, at full 16-bit depth. A reader that swapped bytes would turn 1 into
    // 256, and one that kept only 8 bits would lose 300. Only the header is checked, so the pixels
    // are not read.
    form.transparentColour = std::vector<uint16_t>{1, 65535, 300};
    writeImageFile(folder / "t.png", PatternRaster(form));
    const auto reader = openImage(folder / "t.png");
    EXPECT_EQ(reader->header().form.transparentColour, form.transparentColour);
}

constexpr TiffCompression kLossless[] = {TiffCompression::None, TiffCompression::Lzw, TiffCompression::Deflate,
                                         TiffCompression::Zstd, TiffCompression::PackBits};

TEST(RoundTrip, TiffKeepsEveryFormUnderEveryLosslessScheme)
{
    gyrelle::test::TempFolder folder;
    // A copy, because the float forms are added to it and PNG has no float samples.
    std::vector<Form> forms(std::begin(kPngForms), std::end(kPngForms));
    forms.push_back({"greyfloat", ColourModel::Grey, 32, SampleKind::Float});
    forms.push_back({"rgbfloat", ColourModel::Rgb, 32, SampleKind::Float});
    forms.push_back({"rgbafloat", ColourModel::Rgba, 32, SampleKind::Float});
    // Seventeen forms under five schemes, less the three narrow greys left out without
    // compression, make 82 files.
    for (TiffCompression c : kLossless)
        for (const Form& f : forms) {
            if (f.model == ColourModel::Grey && f.bits < 8 && c == TiffCompression::None)
                continue; // covered below with the others
            SCOPED_TRACE(std::string(f.name) + " " + tiffCompressionName(c));
            RasterForm form = FormOf(37, 300, f.model, f.bits, f.kind);
            for (PaletteEntry& e : form.palette)
                e.alpha = 0xFFFF; // a TIFF colour map has no alpha
            const Raster original = PatternRaster(form);
            WriteSettings s;
            s.tiffCompression = c;
            const std::string name = folder / (std::string(f.name) + tiffCompressionName(c) + ".tif");
            writeImageFile(name, original, s);
            const auto reader = openImage(name);
            EXPECT_EQ(reader->header().compression, c);
            // BigTIFF was not asked for, so pictures this small are expected as classic TIFF.
            EXPECT_FALSE(reader->header().bigTiff);
            EXPECT_TRUE(SameSamples(original, reader->read()));
        }
}

// Rows handed over in pieces that start and end inside strips, some of them
// with gaps between rows, as well as whole strips and a whole picture: the
// strips compressed straight from the caller's rows and those gathered first
// make one picture.
TEST(RoundTrip, TiffRowsInPiecesOfAnySize)
{
    // Drives the RowWriter directly, where the other tests hand over a finished raster. The same
    // pieces run for two sample sizes under three schemes.
    gyrelle::test::TempFolder folder;
    // Rows of about 4 KiB: 64 to a strip of the schemes compressed on every core.
    const RasterForm forms[] = {FormOf(1365, 300, ColourModel::Rgb, 8), FormOf(683, 300, ColourModel::Rgb, 16)};
    // The counts must add up to the 300 rows of the forms. With 64 rows to a strip, the second
    // piece covers rows 1 to 200: it starts inside the first strip, holds two strips whole and
    // ends inside the fourth. The piece of 32 crosses the strip border at row 256.
    const uint32_t pieces[] = {1, 200, 30, 32, 37};
    for (const RasterForm& form : forms)
        for (TiffCompression c : {TiffCompression::Deflate, TiffCompression::Zstd, TiffCompression::Lzw}) {
            SCOPED_TRACE(std::to_string(form.layout.bitsPerSample) + "-bit " + tiffCompressionName(c));
            const Raster original = PatternRaster(form, 5);
            WriteSettings s;
            s.tiffCompression = c;
            const std::string name = folder / (std::to_string(form.layout.bitsPerSample) + tiffCompressionName(c) + ".tif");
            writeImageFile(name, FileKind::Tiff, form, s, [&](RowWriter& writer) {
                uint32_t y = 0;
                for (uint32_t count : pieces) {
                    // The count doubles as the mark for the spaced piece, so 30 may stand only
                    // once in the list, and changing it there means changing it here.
                    if (count == 30) {
                        // Rows with a gap after each.
                        const size_t stride = form.rowBytes() + 7;
                        // Zeros fill the 7 bytes after each row, and would appear in the picture
                        // if the writer took the stride for the row length. For the 16-bit form
                        // the stride is 4098 + 7 = 4105, so every second row starts at an odd
                        // offset in the buffer.
                        std::vector<uint8_t> spaced(stride * count);
                        for (uint32_t i = 0; i < count; ++i)
                            std::memcpy(spaced.data() + i * stride, original.row(y + i), form.rowBytes());
                        writer.writeRows(spaced.data(), stride, count);
                    } else {
                        writer.writeRows(original.row(y), original.stride(), count);
                    }
                    // Advances for both kinds of piece, so the next one continues at the row after
                    // the last one written.
                    y += count;
                }
            });
            EXPECT_TRUE(SameSamples(original, readImage(name)));
        }
    // A whole picture of several batches (2 MiB each) in one call.
    const Raster large = PatternRaster(FormOf(1365, 1300, ColourModel::Rgb, 8), 9);
    writeImageFile(folder / "large.tif", FileKind::Tiff, large.form(), {},
                   [&](RowWriter& writer) { writer.writeRows(large.row(0), large.stride(), large.height()); });
    EXPECT_TRUE(SameSamples(large, readImage(folder / "large.tif")));
}

TEST(RoundTrip, TiffNarrowGreyAndBigTiff)
{
    gyrelle::test::TempFolder folder;
    for (int bits : {1, 2, 4}) {
        // Thirteen pixels end inside a byte at each depth: 13, 26 and 52 bits leave 3, 6 and 4
        // bits of padding.
        const Raster original = PatternRaster(FormOf(13, 7, ColourModel::Grey, bits));
        WriteSettings s;
        s.tiffCompression = TiffCompression::None;
        // Forces the BigTIFF form on a tiny file, which would not need it for its size.
        s.bigTiff = true;
        const std::string name = folder / (std::to_string(bits) + "-bit.tiff");
        writeImageFile(name, original, s);
        const auto reader = openImage(name);
        EXPECT_TRUE(reader->header().bigTiff);
        EXPECT_TRUE(SameSamples(original, reader->read())) << bits;
    }
}

TEST(RoundTrip, JpegIsCloseAndKeepsItsForm)
{
    gyrelle::test::TempFolder folder;
    for (ColourModel model : {ColourModel::Grey, ColourModel::Rgb}) {
        // A smooth picture, which JPEG keeps within a few levels.
        Raster original = Raster::uninitialised(FormOf(64, 32, model, 8));
        const int channels = channelCount(model);
        // The largest value is 63 * 2 + 31 * 2 + 2 * 20 = 228, so nothing wraps past 255. A wrap
        // would make a sharp edge, which JPEG blurs well beyond the tolerance below.
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                for (int c = 0; c < channels; ++c)
                    original.row(y)[x * uint32_t(channels) + uint32_t(c)] = uint8_t(x * 2 + y * 2 + uint32_t(c) * 20);
        const std::string name = folder / "s.jpg";
        WriteSettings s;
        s.quality = 95;
        writeImageFile(name, original, s);
        const Raster back = readImage(name);
        // An assertion that stops the test, because the loop below walks both pictures with the
        // original's row length.
        ASSERT_EQ(back.layout(), original.layout());
        // Keeps the largest difference over all samples, so a failure reports how far off the
        // picture is and not just that it differs.
        int worst = 0;
        for (uint32_t y = 0; y < 32; ++y)
            for (size_t i = 0; i < original.form().rowBytes(); ++i)
                worst = std::max(worst, std::abs(int(back.row(y)[i]) - int(original.row(y)[i])));
        EXPECT_LE(worst, 6);
    }
}

TEST(RoundTrip, TiffJpegCompressionIsClose)
{
    gyrelle::test::TempFolder folder;
    Raster original = Raster::uninitialised(FormOf(40, 40, ColourModel::Rgb, 8));
    // 120 samples are 40 pixels of three channels. Each channel climbs by 3 a pixel and by 3 a
    // row, up to 119 + 117 = 236, so this ramp does not wrap either.
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t i = 0; i < 120; ++i)
            original.row(y)[i] = uint8_t(i + y * 3);
    WriteSettings s;
    s.tiffCompression = TiffCompression::Jpeg;
    s.quality = 95;
    writeImageFile(folder / "j.tif", original, s);
    const auto reader = openImage(folder / "j.tif");
    // Without this check a file stored under a lossless scheme would pass the tolerance below just
    // as well.
    EXPECT_EQ(reader->header().compression, TiffCompression::Jpeg);
    const Raster back = reader->read();
    ASSERT_EQ(back.layout(), original.layout());
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t i = 0; i < 120; ++i)
            ASSERT_NEAR(back.row(y)[i], original.row(y)[i], 8) << y << " " << i;
}

} // namespace
} // namespace gyrelle::imagefiles::testing
