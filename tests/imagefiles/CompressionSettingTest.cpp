// "--compression" per format, and which forms each format can hold.
#include "RasterSamples.h"
#include "imagefiles/ImageWriter.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace gyrelle::imagefiles::testing {
namespace {

// Checks how a compression text is read for a given file format, and which raster forms a format
// can hold. The first test feeds parseCompression texts it must accept, then a table of texts it
// must refuse. The second asks unwritableReason and writableForm about forms alone, so no file is
// written.
TEST(CompressionSetting, ReadPerFormat)
{
    EXPECT_EQ(parseCompression(FileKind::Png, "0").level, 0);
    EXPECT_EQ(parseCompression(FileKind::Png, "9").level, 9);
    EXPECT_EQ(parseCompression(FileKind::Jpeg, "90").quality, 90);
    const WriteSettings zstd = parseCompression(FileKind::Tiff, "zstd:12");
    EXPECT_EQ(zstd.tiffCompression, TiffCompression::Zstd);
    EXPECT_EQ(zstd.level, 12);
    const WriteSettings jpeg = parseCompression(FileKind::Tiff, "jpeg:80");
    EXPECT_EQ(jpeg.tiffCompression, TiffCompression::Jpeg);
    EXPECT_EQ(jpeg.quality, 80);
    EXPECT_EQ(parseCompression(FileKind::Tiff, "lzw").tiffCompression, TiffCompression::Lzw);
    // Without a number after it, "deflate" leaves the level unset rather than 0, so a missing
    // level can be told from a chosen one.
    EXPECT_FALSE(parseCompression(FileKind::Tiff, "deflate").level);

    // These sit just past the ranges (PNG 0 to 9, JPEG 1 to 100), give lzw a level it does not
    // take, leave nothing after the colon, or differ only in case.
    const std::pair<FileKind, const char*> bad[] = {
        {FileKind::Png, "10"},        {FileKind::Png, "-1"},      {FileKind::Png, "fast"}, {FileKind::Png, ""},
        {FileKind::Jpeg, "0"},        {FileKind::Jpeg, "101"},    {FileKind::Tiff, "zip"}, {FileKind::Tiff, "lzw:3"},
        {FileKind::Tiff, "deflate:"}, {FileKind::Tiff, "jpeg:0"}, {FileKind::Tiff, "DEFLATE"},
    };
    for (const auto& [kind, text] : bad)
        EXPECT_THROW(parseCompression(kind, text), std::invalid_argument) << fileKindName(kind) << " " << text;
}

TEST(CompressionSetting, WritableForms)
{
    // The same answer comes in two ways: unwritableReason returns a text, empty when the form can
    // be written, while writableForm throws.
    const RasterForm floats = FormOf(4, 2, ColourModel::Rgb, 32, SampleKind::Float);
    EXPECT_EQ(unwritableReason(FileKind::Tiff, floats), "");
    EXPECT_EQ(unwritableReason(FileKind::Png, floats), "PNG holds no floating-point samples: write the output as TIFF");
    EXPECT_THROW(writableForm(FileKind::Jpeg, floats), EInvalidGraphic);

    // JPEG takes 8-bit grey or RGB; the rest is brought to them.
    EXPECT_EQ(writableForm(FileKind::Jpeg, FormOf(4, 2, ColourModel::Rgba, 16)).layout,
              (PixelLayout{ColourModel::Rgb, 8, SampleKind::Unsigned}));
    // Alpha is dropped but grey stays grey; the model is not widened to RGB.
    EXPECT_EQ(writableForm(FileKind::Jpeg, FormOf(4, 2, ColourModel::GreyAlpha, 8)).layout,
              (PixelLayout{ColourModel::Grey, 8, SampleKind::Unsigned}));
    EXPECT_EQ(writableForm(FileKind::Jpeg, FormOf(4, 2, ColourModel::Palette, 4)).layout,
              (PixelLayout{ColourModel::Rgb, 8, SampleKind::Unsigned}));
    // PNG and TIFF keep what they hold.
    EXPECT_EQ(writableForm(FileKind::Png, FormOf(4, 2, ColourModel::Palette, 4)).layout.model, ColourModel::Palette);
}

} // namespace
} // namespace gyrelle::imagefiles::testing
