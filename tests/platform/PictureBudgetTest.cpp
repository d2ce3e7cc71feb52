// What a picture may cost is decided from its declared size, before its
// pixels are allocated or read.
#include "platform/Bitmap.h"
#include "platform/BmpFixture.h"
#include "platform/PictureBudget.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>

using namespace gyrelle;
using gyrelle::test::BmpRecipe;
using gyrelle::test::runLengthBomb;
using gyrelle::test::loadMessage;
using gyrelle::test::buildBmp;
using gyrelle::test::TempFolder;

namespace {

// Pins the memory figure and the pixel limit for one test.
struct Budget {
    Budget(uint64_t pixels, std::optional<uint64_t> memory) : limit(pixels) { setAvailableMemoryForTesting(memory); }
    ~Budget() { setAvailableMemoryForTesting(std::nullopt); }
    PixelLimitScope limit;
};

std::string outcome(uint64_t width, uint64_t height, unsigned bits)
{
    try {
        checkPictureBudget(width, height, bits);
    } catch (const EPixelLimit&) {
        return "pixels";
    } catch (const EPictureMemory& e) {
        EXPECT_EQ(e.message(), "Mémoire insuffisante");
        return "memory";
    }
    return "ok";
}

} // namespace

TEST(PictureBudget, PixelLimitThenMemory)
{
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    struct Case {
        uint64_t limit;
        uint64_t memory;
        uint64_t width, height;
        unsigned bits;
        const char* expected;
    } cases[] = {
        {1 << 20, kMax, 1024, 1024, 24, "ok"},           // exactly the limit
        {1 << 20, kMax, 1025, 1024, 24, "pixels"},
        {1 << 20, kMax, 1u << 31, 1, 1, "pixels"},       // a row alone is too much
        {0, kMax, 65536, 32768, 32, "ok"},               // no limit, memory enough
        {0, 3000, 10, 100, 24, "ok"},                    // 3000 bytes exactly
        {0, 2999, 10, 100, 24, "memory"},
        {0, 1000, 1000, 8, 1, "ok"},                     // 1 bit per pixel: 1000 bytes
        {0, kMax - 1, kMax, kMax, 32, "memory"},         // beyond 64 bits: no overflow
        {1 << 30, 0, 1u << 31, 2, 8, "pixels"},          // the limit is told first
        {5, 0, 0, 1u << 31, 8, "ok"},                    // an empty picture costs nothing
    };
    for (const Case& c : cases) {
        const Budget budget(c.limit, c.memory);
        EXPECT_EQ(outcome(c.width, c.height, c.bits), c.expected)
            << c.width << " x " << c.height << " at " << c.bits << ", limit " << c.limit << ", memory " << c.memory;
    }
}

TEST(PictureBudget, CodecAllocationLimitIsNeverZero)
{
    {
        const Budget budget(0, 0);
        EXPECT_EQ(pictureAllocationLimit(32), 1u);
    }
    {
        const Budget budget(1000, 1 << 20);
        EXPECT_EQ(pictureAllocationLimit(32), 4000u);
    }
    {
        const Budget budget(0, 12345);
        EXPECT_EQ(pictureAllocationLimit(32), 12345u);
    }
}

// The check comes before the pixels are read: a file cut short in its pixels
// says "Mémoire insuffisante", not a read error, when it could not fit, both
// for a file read whole and one read from its headers on.
TEST(PictureBudget, BitmapFilesAreCheckedBeforeTheirPixelsAreRead)
{
    TempFolder dir;
    for (int32_t width : {16, 256}) { // 1.5 KB and 96 KB of pixels
        BmpRecipe r;
        r.width = width;
        r.height = width / 2;
        r.pixels.assign(size_t(width) * size_t(width / 2) * 3 / 2, 7); // half the rows
        dir.write("cut.bmp", buildBmp(r));
        {
            const Budget budget(0, uint64_t(width) * uint64_t(width / 2) * 3 - 1);
            EXPECT_EQ(loadMessage(dir / "cut.bmp"), "Mémoire insuffisante") << width;
        }
        EXPECT_EQ(loadMessage(dir / "cut.bmp"), "Erreur de lecture du flux") << width;
    }

    dir.write("bomb.bmp", runLengthBomb(65536, 32768));
    ASSERT_LT(dir.read("bomb.bmp").size(), 1100u);
    {
        const Budget budget(1 << 30, std::nullopt);
        EXPECT_THROW(Bitmap::load(dir / "bomb.bmp"), EPixelLimit);
    }
    {
        const Budget budget(0, uint64_t(1) << 30); // 2 GiB needed
        EXPECT_EQ(loadMessage(dir / "bomb.bmp"), "Mémoire insuffisante");
    }
    // The header alone says the size, whatever the budget.
    const Budget budget(1, 1);
    const GraphicSize size = Bitmap::readSize(dir / "bomb.bmp");
    EXPECT_EQ(size.width, 65536);
    EXPECT_EQ(size.height, 32768);
}

TEST(PictureBudget, CopiesOfPixelsAreCheckedToo)
{
    const Bitmap b = Bitmap::filled(64, 32, 24, kWhite);
    const Budget budget(0, 1000);
    EXPECT_THROW(Bitmap copy(b), EOutOfMemory);
    EXPECT_THROW(Bitmap::filled(64, 32, 24, kWhite), EOutOfMemory);
}
