// A 24-bit BMP turned into a BMP file band by band gives the bytes the whole
// output bitmap saved gives: headers, the rows in the file's order (bottom-up
// or top-down), the texture's own rows from H down, and the bytes past each
// row's last pixel as the texture has them.
#include "render/ProjectRoute.h"

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "projection/AngleInputs.h"
#include "projection/ProjectionKernel.h"
#include "render/BmpBands.h"
#include "../platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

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

        // The same from the rows in memory (the path of a texture not mapped).
        {
            FileReplacement file(folder / "direct.bmp");
            StreamBitmapToBmp(BitmapRows::of(texture), setup, file, {});
        }
        EXPECT_EQ(folder.read("direct.bmp"), want);
    }
}

// The texture is read from its file's pages while the output is made: a
// texture cut short meanwhile fails the save as a failed read, and leaves
// the target as it was, whether its rows were mapped or written as they lie.
TEST(BmpBands, ATextureCutShortWhileProjectedFailsTheSave)
{
    const test::TempFolder folder;
    struct Case {
        const char* what;
        int32_t width, height;
        bool topDown;
        int32_t keptRows; // rows of the texture left in its file, in the file's order
        bool afterTheBands; // cut at the last caption, else at the first
    } cases[] = {
        {"cut to its headers", 1200, 600, false, 0, false},
        {"cut short by a few rows", 1200, 600, false, 597, false},
        // Rows no mapping reads, written straight from the file's pages.
        {"its own rows below H, last in a top-down file, cut", 1200, 1000, true, 700, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = patterned(c.width, c.height).toBytes();
        if (c.topDown) bytes = topDown(bytes, c.height);
        folder.write("sky.bmp", bytes);
        const std::vector<uint8_t> older{1, 2, 3};
        folder.write("out.bmp", older);
        const MappingSetup setup =
            MappingSetup::from(mappingGeometry(c.width), projectionAngleInputs(c.width, 27.1L, 122.9L, 347.1L));
        TextureSource opened = TextureSource::open(folder / "sky.bmp");
        Projection projection;
        projection.mappingFor = [&](int32_t) { return setup; };
        const size_t stride = (size_t(c.width) * 3 + 3) / 4 * 4;
        bool cut = false;
        projection.progress = [&](int64_t percent) {
            if (c.afterTheBands && percent < ProgressPercent(c.width - 1, c.width)) return;
            if (!cut) {
                ASSERT_EQ(::truncate((folder / "sky.bmp").c_str(), off_t(54 + stride * size_t(c.keptRows))), 0);
            }
            cut = true;
        };
        EXPECT_THROW(project(opened, {folder / "out.bmp", {}}, projection), EReadError);
        EXPECT_TRUE(cut);
        EXPECT_EQ(folder.read("out.bmp"), older);
    }
}

} // namespace
} // namespace gyrelle::render
