// Read, write, read again: the same pixels, and a file in the same form with
// the same colour table. For the forms the writer produces itself (12- and
// 40-byte headers, uncompressed) the file comes back byte for byte.
#include "platform/Bitmap.h"
#include "platform/BmpFormats.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace gyrelle;
using namespace gyrelle::test;

TEST(BmpRoundTrip, EveryDepthHeaderFormAndRowOrder)
{
    uint32_t seed = 100;
    for (const FormatCase& f : everyFormat()) {
        for (uint32_t headerSize : {12u, 40u, 108u, 124u}) {
            for (bool topDown : {false, true}) {
                // The 12-byte core form is defined for 1, 4, 8 and 24 bits only, so the 16- and
                // 32-bit formats skip it.
                const bool indexedOr24 = f.recipe.bitCount <= 8 || f.recipe.bitCount == 24;
                // The core header has no used-colours field, so a reader has to assume 2^bitCount
                // entries, 256 for 8 bits. A shorter table would shift the pixels it expects after
                // it. Depths above 8 need no table and pass.
                const bool fullTable = f.recipe.bitCount > 8 || f.recipe.palette.size() == (size_t(1) << f.recipe.bitCount);
                if (headerSize == 12 && (topDown || !indexedOr24 || !fullTable))
                    continue; // not expressible in the core form
                SCOPED_TRACE(f.name + ", header " + std::to_string(headerSize) + (topDown ? ", top-down" : ""));
                BmpRecipe s = f.recipe;
                s.headerSize = headerSize;
                s.width = 7;
                s.height = topDown ? -5 : 5;
                // Rows are padded to 4 bytes: 7 pixels of 24 bits are 168 bits, (168 + 31) / 32 is
                // 6 words, so 24 bytes with 3 of padding. The random fill below covers the padding
                // too, so the byte comparison needs the writer to keep those bytes.
                const size_t stride = (size_t(7) * s.bitCount + 31) / 32 * 4;
                s.pixels.resize(stride * 5);
                // The seed moves on for each combination that is not skipped, so the pixels differ
                // but a failure repeats.
                std::mt19937 r(seed++);
                for (uint8_t& b : s.pixels)
                    b = uint8_t(r());
                const std::vector<uint8_t> file = buildBmp(s);
                const Bitmap first = Bitmap::fromBytes(file.data(), file.size());
                const std::vector<uint8_t> written = first.toBytes();
                // A 108- or 124-byte header comes back as a 40-byte one, so those files can only
                // be compared through their properties and rows.
                if (headerSize <= 40) {
                    EXPECT_EQ(written, file);
                }
                const Bitmap second = Bitmap::fromBytes(written.data(), written.size());
                EXPECT_EQ(second.width(), 7);
                EXPECT_EQ(second.height(), 5);
                EXPECT_EQ(second.bitCount(), first.bitCount());
                EXPECT_EQ(second.headerForm(), headerSize == 12 ? Bitmap::HeaderForm::Core : Bitmap::HeaderForm::Info);
                EXPECT_EQ(second.topDown(), topDown);
                EXPECT_EQ(second.bitFields(), first.bitFields());
                EXPECT_EQ(second.redMask(), first.redMask());
                EXPECT_EQ(second.greenMask(), first.greenMask());
                EXPECT_EQ(second.blueMask(), first.blueMask());
                EXPECT_EQ(second.colorTable(), first.colorTable());
                EXPECT_EQ(rawRows(second), rawRows(first));
                // The header field that says how large the header is.
                EXPECT_EQ(written[14], headerSize == 12 ? 12 : 40);
            }
        }
    }
}

TEST(BmpRoundTrip, SaveAndLoadThroughAFile)
{
    const Bitmap b = randomBitmap(everyFormat()[3].recipe, 9, 4, 5); // 8 bits
    const std::string name = testing::TempDir() + "gyrelle-roundtrip.bmp";
    b.save(name);
    const Bitmap back = Bitmap::load(name);
    EXPECT_EQ(back.toBytes(), b.toBytes());
    // The check above is an EXPECT, not an ASSERT, so a mismatch still reaches this removal.
    std::remove(name.c_str());
}

TEST(BmpRoundTrip, FilledBitmapsInEveryDepth)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const Bitmap b = Bitmap::filled(5, 3, bits, 0xFFFFFF);
        EXPECT_EQ(b.pixel(4, 2), bits == 16 ? 0xF8F8F8u : kWhite); // 5-bit fields top out at 248
        const std::vector<uint8_t> bytes = b.toBytes();
        const Bitmap back = Bitmap::fromBytes(bytes.data(), bytes.size());
        EXPECT_EQ(rawRows(back), rawRows(b));
        EXPECT_EQ(back.colorTable(), b.colorTable());
    }
    // A depth of 2 bits is refused, while the empty 0 × 0 bitmap on the next line is accepted and
    // writes no bytes, not even a header.
    EXPECT_THROW(Bitmap::filled(1, 1, 2, kBlack), EInvalidGraphic);
    EXPECT_TRUE(Bitmap::filled(0, 0, 24, kBlack).toBytes().empty());
}
