// PNG, JPEG and TIFF readers ask the picture budget between the header and
// the pixels, and open regular files only.
#include "RasterSamples.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace gyrelle::imagefiles {
namespace {

using testing::FormOf;
using testing::PatternRaster;
using gyrelle::test::TempFolder;

// Holds both limits for one scope: the member carries the pixel limit, the destructor puts the
// memory figure back to none, so a case leaves nothing behind for the next one.
struct Budget {
    Budget(uint64_t pixels, std::optional<uint64_t> memory) : limit(pixels) { setAvailableMemoryForTesting(memory); }
    ~Budget() { setAvailableMemoryForTesting(std::nullopt); }
    PixelLimitScope limit;
};

std::string readOutcome(const std::string& name)
{
    // Opening and checking the header stay outside the try, so a budget error thrown this early
    // escapes and fails the test instead of counting as an outcome of read().
    const auto reader = openImage(name);
    EXPECT_EQ(reader->header().form.width, 64u) << name;
    try {
        reader->read();
    } catch (const EPixelLimit&) {
        return "pixels";
    } catch (const EPictureMemory& e) {
        EXPECT_EQ(e.message(), "Mémoire insuffisante");
        return "memory";
    }
    return "read";
}

TEST(PictureBudgetRead, EveryFormatAsksBetweenHeaderAndPixels)
{
    TempFolder folder;
    const Raster sky = PatternRaster(FormOf(64, 32, ColourModel::Rgb, 8));
    // 6144 bytes for 2048 pixels. The cases sit on either side of each bound: 2047 pixels refuse
    // and 2048 pass, 6143 bytes refuse and 6144 pass. A pixel limit of 0 has to mean no limit, or
    // the last two cases would end in "pixels".
    constexpr uint64_t kBytes = 64 * 32 * 3;
    struct Case {
        uint64_t pixelLimit;
        std::optional<uint64_t> memory;
        const char* expected;
    } cases[] = {
        {64 * 32 - 1, std::nullopt, "pixels"},
        {64 * 32, std::nullopt, "read"},
        {0, kBytes - 1, "memory"},
        {0, kBytes, "read"},
    };
    for (const char* name : {"a.png", "a.jpg", "a.tif"}) {
        // Written before any Budget exists, so only the reading runs under the limits.
        writeImageFile(folder / name, sky);
        for (const Case& c : cases) {
            const Budget budget(c.pixelLimit, c.memory);
            EXPECT_EQ(readOutcome(folder / name), c.expected)
                << name << ", limit " << c.pixelLimit << ", memory " << c.memory.value_or(0);
        }
    }
}

// A FIFO would hold the open until something writes into it.
TEST(PictureBudgetRead, OnlyRegularFilesAreOpened)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo.png").c_str(), 0600), 0);
    // The name ends like a picture's, so the refusal must come from what the path is, not from its
    // extension.
    std::filesystem::create_directory(folder / "folder.tif");
    for (const char* name : {"fifo.png", "folder.tif"}) {
        try {
            openImage(folder / name);
            ADD_FAILURE() << name << " was opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.message(), "Impossible d'ouvrir le fichier " + (folder / name));
        }
    }
}

} // namespace
} // namespace gyrelle::imagefiles
