// A bitmap of another's form with only its lower rows copied: once the caller
// has written every pixel of the rows above, it must save to the very bytes
// the source bitmap saves to, in every format, header form and row order, and
// whatever the source's row padding holds.
#include "platform/Bitmap.h"
#include "platform/BmpFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace gyrelle;
using namespace gyrelle::test;

TEST(BitmapSameForm, RowsWrittenAboveGiveBackTheOriginalFile)
{
    uint32_t seed = 7;
    for (const FormatCase& f : everyFormat()) {
        for (uint32_t headerSize : {12u, 40u, 124u}) {
            for (bool topDown : {false, true}) {
                if (headerSize == 12 && (topDown || f.recipe.bitCount == 16 || f.recipe.bitCount == 32
                                         || f.recipe.colorsUsed != 0))
                    continue; // not expressible in the core form
                BmpRecipe s = f.recipe;
                s.headerSize = headerSize;
                s.width = 7; // 7 pixels leave padding at every depth but 32 bits
                s.height = topDown ? -6 : 6;
                const size_t stride = (size_t(7) * s.bitCount + 31) / 32 * 4;
                s.pixels.resize(stride * 6);
                std::mt19937 r(seed++);
                for (uint8_t& b : s.pixels)
                    b = uint8_t(r()); // padding included: it is saved as it stands
                const std::vector<uint8_t> file = buildBmp(s);
                const Bitmap original = Bitmap::fromBytes(file.data(), file.size());
                for (int32_t firstKept : {-1, 0, 1, 3, 6, 9}) {
                    SCOPED_TRACE(f.name + ", header " + std::to_string(headerSize) + (topDown ? ", top-down" : "")
                                 + ", rows kept from " + std::to_string(firstKept));
                    Bitmap b = Bitmap::sameFormKeepingRows(original, firstKept);
                    ASSERT_EQ(b.width(), original.width());
                    ASSERT_EQ(b.height(), original.height());
                    ASSERT_EQ(b.stride(), original.stride());
                    // The kept rows hold the original's pixels before anything is written.
                    for (int32_t y = std::max(firstKept, 0); y < b.height(); ++y)
                        for (int32_t x = 0; x < b.width(); ++x)
                            ASSERT_EQ(b.pixel(x, y), original.pixel(x, y)) << x << ", " << y;
                    // Every pixel above written, raw (setPixel would tidy bits no
                    // colour uses, such as the top bit of a 5-5-5 pixel).
                    const size_t pixelBytes = (size_t(b.width()) * size_t(b.bitCount()) + 7) / 8;
                    for (int32_t y = 0; y < std::min(firstKept, b.height()); ++y)
                        std::memcpy(b.row(y), original.row(y), pixelBytes);
                    EXPECT_EQ(b.toBytes(), original.toBytes());
                }
            }
        }
    }
}

TEST(BitmapSameForm, EmptyBitmap)
{
    const Bitmap b = Bitmap::sameFormKeepingRows(Bitmap(), 3);
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
    EXPECT_TRUE(b.toBytes().empty());
}
