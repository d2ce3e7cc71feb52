// Any bytes at all: the reader either gives a bitmap or raises one of the
// platform's exceptions. A bitmap it gives must survive writing and reading
// back unchanged, and every pixel path must stay inside its rows.
#include "FuzzPromises.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/GraphicSize.h"
#include "platform/PictureBudget.h"
#include "platform/PixelCopier.h"

#include <cstdlib>
#include <cstring>

using namespace gyrelle;
using namespace gyrelle::fuzzing;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Small pictures only: a run-length file of a few bytes may claim a huge one.
    Bitmap::setMaxPixelBytes(size_t(1) << 20);
    // A fixed figure for the memory available: the same verdict on every
    // run, and no reading of /proc/meminfo per input.
    setAvailableMemoryForTesting(uint64_t(1) << 30);
    return 0;
}

namespace {

void exercise(const Bitmap& b)
{
    const int32_t w = b.width(), h = b.height();
    const int32_t xs[] = {-1, 0, w / 2, w - 1, w};
    const int32_t ys[] = {-1, 0, h / 2, h - 1, h};
    Bitmap copy = b;
    const PixelCopier copier(b, copy);
    for (int32_t y : ys)
        for (int32_t x : xs) {
            const Color c = b.pixel(x, y);
            check((c == kInvalidColor) == (x < 0 || y < 0 || x >= w || y >= h));
            copy.setPixel(x, y, c);
            copier.copy(w - 1 - x, y, x, h - 1 - y);
        }

    const std::vector<uint8_t> written = b.toBytes();
    const Bitmap back = Bitmap::fromBytes(written.data(), written.size());
    check(back.width() == w && back.height() == h && back.bitCount() == b.bitCount());
    check(back.colorTable() == b.colorTable() && back.topDown() == b.topDown());
    check(back.stride() == b.stride());
    for (int32_t y = 0; y < h; ++y)
        check(std::memcmp(back.row(y), b.row(y), b.stride()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        exercise(Bitmap::fromBytes(data, size));
    } catch (const Exception&) {
    }
    try {
        readIconSize(data, size);
    } catch (const Exception&) {
    }
    try {
        readMetafileSize(data, size);
    } catch (const Exception&) {
    }
    return 0;
}
