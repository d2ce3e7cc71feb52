// An independent reader checks the writer: Qt's own BMP reader must see, in
// every file we write, the colours our reader sees.
#include "platform/Bitmap.h"
#include "platform/BmpFormats.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace gyrelle;
using namespace gyrelle::test;

TEST(BmpQtReader, ReadsEveryFileWeWriteToTheSameColours)
{
    uint32_t seed = 500;
    int checked = 0;
    for (const FormatCase& f : everyFormat()) {
        if (f.name.find("10-10-10") != std::string::npos)
            continue; // Qt's reader takes no channel wider than 8 bits
        for (uint32_t headerSize : {12u, 40u, 124u}) {
            for (bool topDown : {false, true}) {
                const bool core = headerSize == 12;
                const bool fullTable = f.recipe.bitCount > 8 || f.recipe.palette.size() == (size_t(1) << f.recipe.bitCount);
                if (core && (topDown || f.recipe.bitCount == 16 || f.recipe.bitCount == 32 || !fullTable))
                    continue;
                SCOPED_TRACE(f.name + ", header " + std::to_string(headerSize) + (topDown ? ", top-down" : ""));
                BmpRecipe s = f.recipe;
                s.headerSize = headerSize;
                Bitmap ours = randomBitmap(s, 13, topDown ? -6 : 6, seed++);
                // Indices beyond a short colour table read black here; Qt has
                // no colour for them at all. Rewrite them into the table.
                if (ours.bitCount() <= 8)
                    for (int y = 0; y < 6; ++y)
                        for (int x = 0; x < 13; ++x)
                            ours.setPixel(x, y, ours.pixel(x, y));
                const std::vector<uint8_t> file = ours.toBytes();
                QImage qt;
                ASSERT_TRUE(qt.loadFromData(file.data(), int(file.size()), "BMP"));
                ASSERT_EQ(qt.width(), 13);
                ASSERT_EQ(qt.height(), 6);
                for (int y = 0; y < 6; ++y)
                    for (int x = 0; x < 13; ++x)
                        ASSERT_EQ(Color(qt.pixel(x, y) & 0xFFFFFFu), ours.pixel(x, y)) << "at " << x << "," << y;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 30);
}
