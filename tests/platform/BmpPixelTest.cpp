// Per-pixel access: what a read gives, and which stored value a write picks.
#include "platform/Bitmap.h"
#include "platform/BmpFixture.h"

#include <gtest/gtest.h>

using namespace gyrelle;
using gyrelle::test::BmpRecipe;
using gyrelle::test::buildBmp;

namespace {

Bitmap indexed(std::vector<uint32_t> palette)
{
    BmpRecipe s;
    s.width = 2;
    s.bitCount = 8;
    s.colorsUsed = uint32_t(palette.size());
    s.palette = std::move(palette);
    s.pixels = {1, 1, 0, 0};
    const std::vector<uint8_t> f = buildBmp(s);
    return Bitmap::fromBytes(f.data(), f.size());
}

Bitmap fields16(uint32_t r, uint32_t g, uint32_t b)
{
    BmpRecipe s;
    s.width = 2;
    s.bitCount = 16;
    s.compression = 3;
    s.masks = {r, g, b};
    s.pixels = {0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<uint8_t> f = buildBmp(s);
    return Bitmap::fromBytes(f.data(), f.size());
}

uint32_t raw16(const Bitmap& b, int x) { return uint32_t(b.row(0)[2 * x] | (b.row(0)[2 * x + 1] << 8)); }

} // namespace

TEST(BmpPixel, NearestTableEntryFirstOnATie)
{
    Bitmap b = indexed({0x000000, 0x0A0A0A, 0x0A0A0A, 0x141414, 0xFF0000});
    struct Case {
        Color written;
        uint8_t index;
    };
    const Case cases[] = {
        {0x050505, 0},       // as far from entry 0 as from entry 1: the first
        {0x0A0A0A, 1},       // an exact colour held twice: the first of the two
        {0x0F0F0F, 1},       // between 1 (and 2) and 3: the first
        {0x101010, 3},       // nearer to 3
        {0xC00000, 4},       // 63² from the red entry, far more from every grey
        {kInvalidColor, 0},  // stored as black
    };
    for (const Case& c : cases) {
        b.setPixel(0, 0, c.written);
        EXPECT_EQ(b.row(0)[0], c.index) << std::hex << c.written;
    }
}

TEST(BmpPixel, NearestFieldLevelLowerOnATie)
{
    Bitmap b = fields16(0x7C00, 0x03E0, 0x001F);
    b.setPixel(0, 0, 0xFF0000);
    EXPECT_EQ(raw16(b, 0), 0x7C00u);
    b.setPixel(0, 0, 0x000004); // level 0 reads 0, level 1 reads 8: a tie, the lower
    EXPECT_EQ(raw16(b, 0), 0u);
    b.setPixel(0, 0, 0x000005);
    EXPECT_EQ(raw16(b, 0), 1u);
    b.setPixel(0, 0, 0x0000F4); // 30 reads 240, 31 reads 248: a tie again
    EXPECT_EQ(raw16(b, 0), 30u);
    b.setPixel(0, 0, 0x0000F5);
    EXPECT_EQ(raw16(b, 0), 31u);
    b.setPixel(0, 0, 0x0000FF); // beyond the top level
    EXPECT_EQ(raw16(b, 0), 31u);
    b.setPixel(0, 0, kInvalidColor);
    EXPECT_EQ(raw16(b, 0), 0u);
    // A channel with no bits holds nothing and reads 0.
    Bitmap noGreen = fields16(0xF800, 0, 0x001F);
    noGreen.setPixel(1, 0, 0xFFFFFF);
    EXPECT_EQ(raw16(noGreen, 1), 0xF81Fu);
    EXPECT_EQ(noGreen.pixel(1, 0), 0xF800F8u);
}

TEST(BmpPixel, NarrowFieldsReadAsTheTopBitsOfTheChannel)
{
    const Bitmap b = fields16(0xF000, 0x0F00, 0x00F0); // 4 bits each, low 4 bits unused
    EXPECT_EQ(b.pixel(0, 0), 0xF0F0F0u);
    Bitmap c = fields16(0xF800, 0x07E0, 0x001F);
    for (uint32_t level = 0; level < 64; ++level) {
        c.row(0)[0] = uint8_t(level << 5);
        c.row(0)[1] = uint8_t(level >> 3);
        EXPECT_EQ(c.pixel(0, 0), Color(level << 10));
        c.setPixel(1, 0, c.pixel(0, 0)); // every level written back is itself
        EXPECT_EQ(c.row(0)[2] | (c.row(0)[3] << 8), int(level << 5));
    }
}

TEST(BmpPixel, ThirtyTwoBitWritesClearTheFourthByte)
{
    BmpRecipe s;
    s.width = 1;
    s.bitCount = 32;
    s.pixels = {1, 2, 3, 0xAA};
    const std::vector<uint8_t> f = buildBmp(s);
    Bitmap b = Bitmap::fromBytes(f.data(), f.size());
    EXPECT_EQ(b.pixel(0, 0), 0x030201u);
    b.setPixel(0, 0, 0x123456);
    EXPECT_EQ(std::vector<uint8_t>(b.row(0), b.row(0) + 4), (std::vector<uint8_t>{0x56, 0x34, 0x12, 0}));
}

TEST(BmpPixel, OutsideReadsInvalidAndWritesNothing)
{
    Bitmap b = Bitmap::filled(3, 2, 24, 0x123456);
    const std::vector<uint8_t> before = b.toBytes();
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 1}}) {
        EXPECT_EQ(b.pixel(x, y), kInvalidColor);
        b.setPixel(x, y, kWhite);
    }
    EXPECT_EQ(b.toBytes(), before);
    b.setPixel(2, 1, kInvalidColor);
    EXPECT_EQ(b.pixel(2, 1), kBlack);
    b.setPixel(1, 1, 0x7F102030); // bits above the colour are not part of it
    EXPECT_EQ(b.pixel(1, 1), 0x102030u);
}

TEST(BmpPixel, SubBytePixelsLeaveTheirNeighbours)
{
    for (int bits : {1, 4}) {
        Bitmap b = Bitmap::filled(9, 1, bits, kBlack);
        b.setPixel(3, 0, kWhite);
        b.setPixel(8, 0, kWhite);
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(b.pixel(x, 0), x == 3 || x == 8 ? kWhite : kBlack) << bits << " bits, x " << x;
    }
}
