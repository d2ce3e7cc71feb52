// Reading every standard form: header forms, depths, row orders, colour
// tables, bit fields and run-length compression.
#include "platform/Bitmap.h"
#include "platform/BmpFixture.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace gyrelle;
using gyrelle::test::BmpRecipe;
using gyrelle::test::buildBmp;

namespace {

Bitmap read(const std::vector<uint8_t>& bytes) { return Bitmap::fromBytes(bytes.data(), bytes.size()); }

// A 3 × 2 picture in every depth: each depth's rows as stored bottom-up, and
// the colours expected top row first.
struct DepthCase {
    uint16_t bitCount;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> bottomUpRows; // bottom row first, padded
    std::vector<uint8_t> topDownRows;  // top row first, padded
    Color expected[2][3];
};

std::vector<DepthCase> depthCases()
{
    const std::vector<uint32_t> pal16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<uint32_t> pal256;
    for (uint32_t i = 0; i < 256; ++i)
        pal256.push_back((i << 16) | ((255 - i) << 8) | (i ^ 0x5A));
    const auto p256 = [&](uint32_t i) { return Color(pal256[i]); };
    return {
        // 1 bit: top row 1 0 1, bottom row 0 1 1.
        {1, {0x102030, 0xF0E0D0}, {0x60, 0, 0, 0, 0xA0, 0, 0, 0}, {0xA0, 0, 0, 0, 0x60, 0, 0, 0},
         {{0xF0E0D0, 0x102030, 0xF0E0D0}, {0x102030, 0xF0E0D0, 0xF0E0D0}}},
        // 4 bits: top row 9 10 12, bottom row 15 0 7.
        {4, pal16, {0xF0, 0x70, 0, 0, 0x9A, 0xC0, 0, 0}, {0x9A, 0xC0, 0, 0, 0xF0, 0x70, 0, 0},
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0xC0C0C0}}},
        // 8 bits: top row 1 2 3, bottom row 200 0 255.
        {8, pal256, {200, 0, 255, 0, 1, 2, 3, 0}, {1, 2, 3, 0, 200, 0, 255, 0},
         {{p256(1), p256(2), p256(3)}, {p256(200), p256(0), p256(255)}}},
        // 16 bits, 5-5-5: top row pure red, green, blue; bottom row white, black, (1,2,3).
        {16, {}, {0xFF, 0x7F, 0x00, 0x00, 0x43, 0x04, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0},
         {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0, 0xFF, 0x7F, 0x00, 0x00, 0x43, 0x04, 0, 0},
         {{0xF80000, 0x00F800, 0x0000F8}, {0xF8F8F8, 0x000000, 0x081018}}},
        // 24 bits.
        {24, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0},
         {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0},
         {{0x102030, 0x405060, 0x708090}, {0x030201, 0x060504, 0x090807}}},
        // 32 bits; the fourth byte is not part of the colour.
        {32, {}, {1, 2, 3, 0xAA, 4, 5, 6, 0, 7, 8, 9, 0, 0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0, 0x90, 0x80, 0x70, 0xFF},
         {0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0, 0x90, 0x80, 0x70, 0xFF, 1, 2, 3, 0xAA, 4, 5, 6, 0, 7, 8, 9, 0},
         {{0x102030, 0x405060, 0x708090}, {0x030201, 0x060504, 0x090807}}},
    };
}

} // namespace

TEST(BmpRead, EveryDepthHeaderFormAndRowOrder)
{
    for (const DepthCase& d : depthCases()) {
        for (uint32_t headerSize : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
            for (bool topDown : {false, true}) {
                if (headerSize == 12 && (topDown || d.bitCount == 16 || d.bitCount == 32))
                    continue; // the core form has neither
                SCOPED_TRACE("depth " + std::to_string(d.bitCount) + " header " + std::to_string(headerSize) +
                             (topDown ? " top-down" : " bottom-up"));
                BmpRecipe s;
                s.headerSize = headerSize;
                s.width = 3;
                s.height = topDown ? -2 : 2;
                s.bitCount = d.bitCount;
                s.palette = d.palette;
                if (headerSize != 12 && d.bitCount <= 8 && d.palette.size() < (1u << d.bitCount))
                    s.colorsUsed = uint32_t(d.palette.size());
                if (headerSize == 12 && d.bitCount <= 8)
                    s.palette.resize(size_t(1) << d.bitCount, 0);
                s.pixels = topDown ? d.topDownRows : d.bottomUpRows;
                const Bitmap b = read(buildBmp(s));
                ASSERT_EQ(b.width(), 3);
                ASSERT_EQ(b.height(), 2);
                EXPECT_EQ(b.bitCount(), d.bitCount);
                EXPECT_EQ(b.topDown(), topDown);
                EXPECT_EQ(b.headerForm(), headerSize == 12 ? Bitmap::HeaderForm::Core : Bitmap::HeaderForm::Info);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 3; ++x)
                        EXPECT_EQ(b.pixel(x, y), d.expected[y][x]) << "at " << x << "," << y;
            }
        }
    }
}

TEST(BmpRead, BitFieldMasksFromEveryPlace)
{
    // 5-6-5 after the 40-byte header, inside a 56-byte and a 124-byte one.
    for (uint32_t headerSize : {40u, 56u, 124u}) {
        SCOPED_TRACE(headerSize);
        BmpRecipe s;
        s.headerSize = headerSize;
        s.width = 2;
        s.bitCount = 16;
        s.compression = 3;
        s.masks = {0xF800, 0x07E0, 0x001F};
        s.pixels = {0xE0, 0x07, 0x21, 0x08}; // pure green; (1, 1, 1) levels
        const Bitmap b = read(buildBmp(s));
        EXPECT_TRUE(b.bitFields());
        EXPECT_EQ(b.greenMask(), 0x07E0u);
        EXPECT_EQ(b.pixel(0, 0), 0x00FC00u);
        EXPECT_EQ(b.pixel(1, 0), 0x080408u);
    }
    // 32 bits with the channels in other places and of other widths.
    BmpRecipe s;
    s.width = 2;
    s.bitCount = 32;
    s.compression = 3;
    s.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
    s.pixels = {0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};
    const Bitmap b = read(buildBmp(s));
    EXPECT_EQ(b.pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(b.pixel(1, 0), 0xFF0000u);
    // One channel over the whole word: its top 8 bits are the colour.
    s.masks = {0xFFFFFFFF, 0, 0};
    s.pixels = {0, 0, 0, 0xAB, 0xFF, 0xFF, 0xFF, 0x7F};
    Bitmap full = read(buildBmp(s));
    EXPECT_EQ(full.pixel(0, 0), 0xAB0000u);
    EXPECT_EQ(full.pixel(1, 0), 0x7F0000u);
    full.setPixel(0, 0, 0x12FFFF);
    EXPECT_EQ(full.pixel(0, 0), 0x120000u);
}

TEST(BmpRead, UsedColoursCountSetsTableLength)
{
    BmpRecipe s;
    s.width = 4;
    s.bitCount = 8;
    s.colorsUsed = 3;
    s.palette = {0x112233, 0x445566, 0x778899};
    s.pixels = {2, 0, 1, 3}; // 3 lies beyond the table
    const Bitmap b = read(buildBmp(s));
    ASSERT_EQ(b.colorTable().size(), 3u);
    EXPECT_EQ(b.pixel(0, 0), 0x778899u);
    EXPECT_EQ(b.pixel(1, 0), 0x112233u);
    EXPECT_EQ(b.pixel(2, 0), 0x445566u);
    EXPECT_EQ(b.pixel(3, 0), kBlack);
}

TEST(BmpRead, PixelOffsetIsHonouredAndZeroOffsetMeansAfterTheTable)
{
    BmpRecipe s;
    s.width = 1;
    s.pixels = {0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 3, 0}; // a gap, then the row
    s.offBits = 14 + 40 + 4;
    EXPECT_EQ(read(buildBmp(s)).pixel(0, 0), 0x030201u);
    s.offBits = 0;
    EXPECT_EQ(read(buildBmp(s)).pixel(0, 0), 0xEEEEEEu);
}

TEST(BmpRead, ZeroLengthIsAnEmptyBitmap)
{
    const Bitmap b = Bitmap::fromBytes(nullptr, 0);
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
    EXPECT_EQ(b.pixel(0, 0), kInvalidColor);
    EXPECT_TRUE(b.toBytes().empty());
}

namespace {

std::vector<Color> indicesOf(const Bitmap& b, Color step)
{
    std::vector<Color> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            out.push_back(b.pixel(x, y) / step);
    return out;
}

} // namespace

TEST(BmpRead, Rle8RunsAbsoluteRunsDeltaAndEnd)
{
    BmpRecipe s;
    s.width = 5;
    s.height = 3;
    s.bitCount = 8;
    s.compression = 1;
    for (uint32_t i = 0; i < 256; ++i)
        s.palette.push_back(i * 0x010101u);
    s.pixels = {
        2, 1, 0, 3, 7, 8, 9, 0, 0, 0, // bottom row: run, absolute run with its pad byte, end of line
        9, 6, 0, 0,                   // middle row: a run longer than the row is cut at its end
        0, 2, 2, 0, 3, 4, 0, 1,       // top row: delta two to the right, run, end of bitmap
        5, 5,                         // after the end: never read
    };
    const Bitmap b = read(buildBmp(s));
    EXPECT_FALSE(b.topDown());
    EXPECT_EQ(indicesOf(b, 0x010101), (std::vector<Color>{0, 0, 4, 4, 4, 6, 6, 6, 6, 6, 1, 1, 7, 8, 9}));
    // Written back uncompressed, to the same pixels.
    const std::vector<uint8_t> again = b.toBytes();
    EXPECT_EQ(again[30], 0); // compression field
    EXPECT_EQ(indicesOf(read(again), 0x010101), indicesOf(b, 0x010101));
}

TEST(BmpRead, Rle4NibbleRunsAbsoluteRunsAndDelta)
{
    BmpRecipe s;
    s.width = 6;
    s.height = 2;
    s.bitCount = 4;
    s.compression = 2;
    for (uint32_t i = 0; i < 16; ++i)
        s.palette.push_back(i * 0x111111u);
    s.pixels = {
        3, 0xAB, 0, 3, 0xCD, 0xE0, 0, 0,          // bottom: A B A, then C D E absolutely
        0, 2, 3, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1, // top: delta 3, absolute 1..5 cut at the row end
    };
    const Bitmap b = read(buildBmp(s));
    EXPECT_EQ(indicesOf(b, 0x111111), (std::vector<Color>{0, 0, 0, 1, 2, 3, 10, 11, 10, 12, 13, 14}));
}

TEST(BmpRead, RleWithoutEndMarker)
{
    BmpRecipe s;
    s.width = 2;
    s.height = 2;
    s.bitCount = 8;
    s.compression = 1;
    s.palette = std::vector<uint32_t>(256, 0x123456);
    // Both rows done by their end-of-line escapes: complete.
    s.pixels = {2, 1, 0, 0, 2, 1, 0, 0};
    EXPECT_EQ(read(buildBmp(s)).pixel(0, 0), 0x123456u);
    // A delta past the top row completes it as well.
    s.pixels = {0, 2, 0, 9};
    EXPECT_EQ(read(buildBmp(s)).pixel(0, 0), 0x123456u);
    // Data that stops earlier is a truncated file.
    for (std::vector<uint8_t> cut : {std::vector<uint8_t>{2, 1, 0, 0}, {2, 1, 0}, {0, 2, 1}, {0, 5, 1, 2}}) {
        s.pixels = cut;
        EXPECT_THROW(read(buildBmp(s)), EReadError);
    }
}

TEST(BmpRead, ColourTableOfADirectColourFileIsSkipped)
{
    BmpRecipe s;
    s.width = 1;
    s.colorsUsed = 2;
    s.palette = {0x111111, 0x222222};
    s.pixels = {1, 2, 3, 0};
    const Bitmap b = read(buildBmp(s));
    EXPECT_TRUE(b.colorTable().empty());
    EXPECT_EQ(b.pixel(0, 0), 0x030201u);
    const std::vector<uint8_t> written = b.toBytes();
    EXPECT_EQ(written.size(), 14u + 40u + 4u);
    EXPECT_EQ(read(written).pixel(0, 0), 0x030201u);
}
