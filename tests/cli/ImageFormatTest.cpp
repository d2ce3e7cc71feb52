// PNG, JPEG and TIFF in and out, chosen by the extension, against pictures
// Qt writes and reads: an 8-bit texture turns as the BMP of its pixels, and a
// BMP's output written as PNG or TIFF holds the same colours.
#include "CliFixture.h"

#include "platform/Bitmap.h"

#include <QImage>

namespace gyrelle::cli::testing {
namespace {

// Turns the same small pictures through project in several file formats and compares the results
// pixel by pixel or byte by byte. These angles are shared by every projection here, so two outputs
// can differ only through the format of the texture or of the output. Qt acts as the independent
// reader and writer, while Bitmap supplies the BMP side. The last test leaves projection aside and
// checks that compute can take its width from a PNG.
const std::vector<std::string> kAngles = {"--lat", "27.1", "--lon", "122.9", "--scroll", "347.1"};

CliResult Project(const std::string& texture, const std::string& output)
{
    std::vector<std::string> args = {"project", texture};
    args.insert(args.end(), kAngles.begin(), kAngles.end());
    args.insert(args.end(), {"-o", output});
    return RunCliWith(args);
}

// Draws a pattern that differs across and down. At 48 by 24 the last pixel is (235, 253, 57); in
// wider pictures red wraps, as qRgb keeps the low 8 bits, so x = 100 gives 500, stored as 244.
QImage Sky(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 11, (x * y) % 256));
    return image;
}

class ImageFormats : public CliTest {};

TEST_F(ImageFormats, ATextureQtWroteTurnsExactlyAsThe24BitBitmapOfItsPixels)
{
    const QImage sky = Sky(48, 24);
    ASSERT_TRUE(sky.save("sky.png"));
    ASSERT_TRUE(sky.save("sky.tiff"));
    Bitmap asBitmap = Bitmap::filled(48, 24, 24, kBlack);
    // QImage::pixel carries alpha in its top byte; the mask leaves the 24 bits of colour.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x)
            asBitmap.setPixel(x, y, Color(sky.pixel(x, y) & 0xFFFFFFu));
    asBitmap.save("sky.bmp");

    ASSERT_EQ(Project("sky.bmp", "from-bmp.bmp").status, 0);
    for (const char* texture : {"sky.png", "sky.tiff"}) {
        // Both passes write the same output file, so the status is asserted before its bytes are
        // compared.
        const CliResult r = Project(texture, "from-file.bmp");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(FileBytes("from-file.bmp") == FileBytes("from-bmp.bmp")) << texture;
    }
}

TEST_F(ImageFormats, PngAndTiffOutputsOfABmpHoldTheColoursOfItsBmpOutput)
{
    // A colour table, so the written colours are the table's.
    Bitmap texture = Bitmap::filled(32, 16, 8, kBlack);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            texture.setPixel(x, y, rgb(uint8_t(x * 8), uint8_t(y * 16), 90));
    texture.save("sky.bmp");
    ASSERT_EQ(Project("sky.bmp", "out.bmp").status, 0);
    // The reference is read back from the BMP output instead of computed from the pattern, so
    // whatever the colour table did to the colours applies to both sides.
    const Bitmap expected = Bitmap::load("out.bmp");
    EXPECT_EQ(expected.bitCount(), 8);

    // The capital name checks that the extension is matched in any case.
    for (const char* output : {"out.png", "OUT.TIF"}) {
        const CliResult r = Project("sky.bmp", output);
        ASSERT_EQ(r.status, 0) << r.err;
        // A file Qt cannot read gives a null image of width 0, which the size assertions catch
        // before any pixel is read.
        const QImage written(output);
        ASSERT_EQ(written.width(), 32) << output;
        ASSERT_EQ(written.height(), 16) << output;
        // The alpha byte that QImage adds is masked off again before comparing.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(written.pixel(x, y) & 0xFFFFFFu, expected.pixel(x, y)) << output << " at " << x << "," << y;
    }
    // JPEG is lossy: only its form is checked.
    ASSERT_EQ(Project("sky.bmp", "out.jpeg").status, 0);
    EXPECT_EQ(QImage("out.jpeg").size(), QSize(32, 16));
}

TEST_F(ImageFormats, ComputeTakesTheWidthOfAPngTexture)
{
    // Only the width matters to compute: the picture is 4 rows high, and the positions lie well
    // below that.
    ASSERT_TRUE(Sky(360, 4).save("wide.png"));
    const std::vector<std::string> positions = {"--texture", "10", "20", "100", "50",
                                                "--reference", "200", "100", "30", "60"};
    std::vector<std::string> byFile = {"compute", "--texture-file", "wide.png"};
    std::vector<std::string> byWidth = {"compute", "--width", "360"};
    byFile.insert(byFile.end(), positions.begin(), positions.end());
    byWidth.insert(byWidth.end(), positions.begin(), positions.end());
    const CliResult file = RunCliWith(byFile);
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, RunCliWith(byWidth).out);
}

} // namespace
} // namespace gyrelle::cli::testing
