// Reading every standard form: header forms, depths, row orders, colour
// tables, bit fields and run-length compression.
#include "platform/Bitmap.h"
#include "platform/BmpFixture.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace gyrelle;
using gyrelle::test::BmpSpec;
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
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x081018}}},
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
                BmpSpec s;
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
