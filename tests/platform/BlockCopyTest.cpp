// The compare crop's block copy: every source format into a 32-bit target,
// with black wherever the block leaves the source.
#include "platform/BlockCopy.h"

#include <gtest/gtest.h>

#include <climits>

namespace gyrelle {
namespace {

// A picture whose colours tell the position they were written at (as far as
// the format holds them).
Bitmap Patterned(int32_t width, int32_t height, int bitCount)
{
    Bitmap b = Bitmap::filled(width, height, bitCount, kBlack);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            b.setPixel(x, y, rgb(uint8_t(x * 7), uint8_t(y * 13), uint8_t(x * y)));
    return b;
}

// What the copy must give at (x, y) of the target.
Color Expected(const Bitmap& src, int32_t column, int32_t row, int32_t x, int32_t y)
{
    const int64_t sx = int64_t(column) + x, sy = int64_t(row) + y;
    if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height())
        return kBlack;
    return src.pixel(int32_t(sx), int32_t(sy));
}

void ExpectBlock(const Bitmap& src, int32_t column, int32_t row, const Bitmap& dst)
{
    for (int32_t y = 0; y < dst.height(); ++y)
        for (int32_t x = 0; x < dst.width(); ++x)
            ASSERT_EQ(dst.pixel(x, y), Expected(src, column, row, x, y))
                << "at " << x << "," << y << " from " << column << "," << row;
}

TEST(CopyBlock, EveryFormatInsideAcrossAndBeyondTheEdges)
{
    struct Corner {
        int32_t column, row;
    };
    const Corner corners[] = {
        {0, 0},     // wholly inside
        {11, 5},    // inside, odd offsets (sub-byte pixels not aligned)
        {-7, -3},   // reaching out top-left
        {40, 25},   // reaching out bottom-right
        {-40, -20}, // entirely above and to the left
        {200, 0},   // entirely to the right
    };
    for (const int bits : {1, 4, 8, 16, 24, 32}) {
        const Bitmap src = Patterned(53, 31, bits);
        for (const Corner c : corners) {
            Bitmap dst = Bitmap::filled(24, 12, 32, kWhite);
            CopyBlock(src, c.column, c.row, dst);
            SCOPED_TRACE(bits);
            ExpectBlock(src, c.column, c.row, dst);
        }
    }
}

// The compare crop: a full 512 x 256 target from a picture narrower and lower
// than the crop, at the negative corner such a picture gives.
TEST(CopyBlock, NarrowPictureAtANegativeCorner)
{
    const Bitmap src = Patterned(256, 128, 24);
    Bitmap dst = Bitmap::filled(512, 256, 32, kWhite);
    CopyBlock(src, -256, -128, dst);
    ExpectBlock(src, -256, -128, dst);
    EXPECT_EQ(dst.pixel(255, 255), kBlack);
    EXPECT_EQ(dst.pixel(256, 128), src.pixel(0, 0));
    EXPECT_EQ(dst.pixel(511, 255), src.pixel(255, 127));
}

// A picture without pixels, and corners where adding the offset would leave
// the 32-bit range: all black, no stray reads.
TEST(CopyBlock, NothingToReadGivesBlack)
{
    const Bitmap empty;
    const Bitmap src = Patterned(16, 8, 24);
    struct Case {
        const Bitmap* src;
        int32_t column, row;
    };
    for (const Case c : {Case{&empty, 0, 0}, Case{&src, INT32_MAX - 3, 0}, Case{&src, 0, INT32_MAX - 3},
                         Case{&src, INT32_MIN, INT32_MIN}}) {
        Bitmap dst = Bitmap::filled(8, 4, 32, kWhite);
        CopyBlock(*c.src, c.column, c.row, dst);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(dst.pixel(x, y), kBlack) << c.column << "," << c.row;
    }
}

} // namespace
} // namespace gyrelle
