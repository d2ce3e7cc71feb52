// Loading a file larger than the reader's first block: the rows go straight
// from the file into the pixels, and must come out as the whole-file reader
// gives them, with the same failures.
#include "platform/Bitmap.h"
#include "platform/BmpFixture.h"
#include "platform/Exceptions.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace gyrelle;
using namespace gyrelle::test;

namespace {

// 24 bits, 301 × 97 (stride 904, about 88 KB of rows), random pixels, which
// start `gap` bytes after the header.
std::vector<uint8_t> largeFile(bool topDown, uint32_t gap = 0)
{
    BmpRecipe s;
    s.width = 301;
    s.height = topDown ? -97 : 97;
    s.offBits = 54 + gap;
    std::mt19937 r(11);
    s.pixels.resize(904 * 97);
    for (uint8_t& b : s.pixels) b = uint8_t(r());
    std::vector<uint8_t> file = buildBmp(s);
    file.insert(file.begin() + 54, gap, uint8_t(0xEE));
    return file;
}

} // namespace

TEST(BmpLoad, LargeFilesMatchTheWholeFileReaderInBothRowOrders)
{
    TempFolder dir;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    const Case cases[] = {
        {"bottom-up", largeFile(false)},
        {"top-down", largeFile(true)},
        {"pixels after a gap", largeFile(false, 70000)}, // the pixels start past the first block
    };
    for (const Case& c : cases) {
        dir.write("in.bmp", c.file);
        const Bitmap loaded = Bitmap::load(dir / "in.bmp");
        const Bitmap direct = Bitmap::fromBytes(c.file.data(), c.file.size());
        EXPECT_EQ(loaded.toBytes(), direct.toBytes()) << c.what;
        EXPECT_EQ(loaded.pixel(0, 0), direct.pixel(0, 0)) << c.what;
        EXPECT_EQ(loaded.pixel(300, 96), direct.pixel(300, 96)) << c.what;
    }
}

// Past 16 MiB of rows the reader reads two halves at once: each row must
// still land in its place, with an odd number of rows to split.
TEST(BmpLoad, PicturesReadInTwoHalvesMatchTheWholeFileReader)
{
    TempFolder dir;
    for (bool topDown : {false, true}) {
        BmpRecipe s;
        s.width = 2399; // stride 7200 with 3 bytes of padding
        s.height = topDown ? -2401 : 2401;
        s.pixels.resize(size_t(7200) * 2401); // a little over 16 MiB
        std::mt19937 r(topDown ? 5 : 6);
        for (size_t i = 0; i + 4 <= s.pixels.size(); i += 4) {
            const uint32_t v = r();
            std::memcpy(&s.pixels[i], &v, 4);
        }
        const std::vector<uint8_t> file = buildBmp(s);
        dir.write("big.bmp", file);
        const Bitmap loaded = Bitmap::load(dir / "big.bmp");
        const Bitmap direct = Bitmap::fromBytes(file.data(), file.size());
        EXPECT_TRUE(loaded.toBytes() == direct.toBytes()) << (topDown ? "top-down" : "bottom-up");
    }
}

TEST(BmpLoad, LargeTruncatedFileIsAReadError)
{
    TempFolder dir;
    std::vector<uint8_t> file = largeFile(false);
    for (size_t cut : {size_t(1), size_t(904), file.size() - 70000}) {
        std::vector<uint8_t> shorter(file.begin(), file.end() - std::ptrdiff_t(cut));
        dir.write("in.bmp", shorter);
        EXPECT_EQ(loadMessage(dir / "in.bmp"), "Erreur de lecture du flux") << cut;
    }
}
