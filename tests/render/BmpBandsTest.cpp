// A 24-bit BMP turned into a BMP file band by band gives the bytes the whole
// output bitmap saved gives: headers, the rows in the file's order (bottom-up
// or top-down), the texture's own rows from H down, and the bytes past each
// row's last pixel as the texture has them.
#include "render/ProjectRoute.h"

#include "platform/Bitmap.h"
#include "platform/Picture.h"
#include "projection/AngleInputs.h"
#include "projection/ProjectionKernel.h"
#include "../platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace gyrelle::render {
namespace {

// A texture whose every pixel differs, and whose row ends (past the last
// pixel) hold bytes of their own.
Bitmap patterned(int32_t width, int32_t height)
{
    Bitmap b = Bitmap::filled(width, height, 24, kBlack);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = b.row(y);
        for (int32_t x = 0; x < width; ++x) b.setPixel(x, y, Color(x) * 4096u + Color(y) + 1u);
        for (size_t i = size_t(width) * 3; i % 4 != 0; ++i) row[i] = uint8_t(0xA0 + y);
    }
    return b;
}

// The same file stored top-down: a negative height, the rows in the other order.
std::vector<uint8_t> topDown(const std::vector<uint8_t>& file, int32_t height)
{
    std::vector<uint8_t> out = file;
    uint32_t offBits, rawHeight;
    std::memcpy(&offBits, file.data() + 10, 4);
    std::memcpy(&rawHeight, file.data() + 22, 4);
    const uint32_t flipped = uint32_t(-int64_t(int32_t(rawHeight)));
    std::memcpy(out.data() + 22, &flipped, 4);
    const size_t stride = (file.size() - offBits) / size_t(height);
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(out.data() + offBits + size_t(r) * stride, file.data() + offBits + size_t(height - 1 - r) * stride,
                    stride);
    return out;
}

TEST(BmpBands, BandsGiveTheBytesOfTheWholeOutputSaved)
{
    const test::TempFolder folder;
    struct Case {
        const char* what;
        int32_t width, height;
        bool topDown;
        double latitude, longitude;
    } cases[] = {
        {"bottom-up, rows padded", 203, 101, false, 27.1, 122.9},
        {"bottom-up, taller than H: its own rows below", 203, 130, false, -41.3, 17.25},
        {"top-down, taller than H", 150, 90, true, 27.1, 122.9},
        {"bottom-up, several bands", 1200, 600, false, 63.5, -200},
        {"lower than H", 100, 20, false, 27.1, 122.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = patterned(c.width, c.height).toBytes();
        if (c.topDown) bytes = topDown(bytes, c.height);
        folder.write("sky.bmp", bytes);
        const Bitmap texture = Bitmap::fromBytes(bytes.data(), bytes.size());
        ASSERT_EQ(texture.topDown(), c.topDown);
        const MappingSetup setup = MappingSetup::from(
            mappingGeometry(c.width), projectionAngleInputs(c.width, c.latitude, c.longitude, 347.1L));

        // What the whole output saved gives.
        Picture source, output;
        source.setBitmap(texture);
        output.setBitmap(Bitmap::sameFormKeepingRows(texture, setup.geometry.height));
        ProjectPixels(setup, source, output, {});
        const std::vector<uint8_t> want = output.bitmap().toBytes();

        TextureSource opened = TextureSource::open(folder / "sky.bmp");
        Projection projection;
        projection.mappingFor = [&](int32_t) { return setup; };
        std::vector<int64_t> percents;
        projection.progress = [&](int64_t p) { percents.push_back(p); };
        EXPECT_EQ(project(opened, {folder / "out.bmp", {}}, projection), Route::BitmapExact);
        EXPECT_EQ(folder.read("out.bmp"), want);
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), ProgressPercent(c.width - 1, c.width)); // where the whole loop ends
    }
}

} // namespace
} // namespace gyrelle::render
