// Any bytes at all, read as a HEALPix FITS map: the reader either gives the
// map its header announced, every value a number or a hole (never UNSEEN
// itself), or raises one of the platform's exceptions; and a map it gives
// survives being written and read back unchanged.
#include "FuzzPromises.h"
#include "imagefiles/HealpixFile.h"
#include "imagefiles/RasterBudget.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace gyrelle;
using namespace gyrelle::fuzzing;
using namespace gyrelle::imagefiles;

// cfitsio sizes some of its own tables from header values before checking
// them, and answers a failed allocation with its MEMORY_ALLOCATION status:
// here, as in a normal build, an impossible allocation returns null instead
// of stopping the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Small maps only: a few bytes may claim a huge one.
    setMaxRasterBytes(uint64_t(1) << 22);
    setAvailableMemoryForTesting(uint64_t(1) << 30);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const auto reader = HealpixReader::openBytes(data, size);
        const HealpixHeader announced = reader->header();
        const HealpixPixels map = reader->read();
        check(map.header.nside == announced.nside && map.header.channels == announced.channels);
        const size_t values = size_t(map.header.pixels()) * size_t(map.header.channels);
        for (size_t i = 0; i < values; ++i) check(std::isnan(map.values()[i]) || map.values()[i] != kHealpixUnseen);
        MemorySink sink;
        writeHealpixFile(sink, {map.header.nside, map.header.nested, map.header.channels, map.header.coordsys}, 100,
                         [&](int64_t first, int64_t count, float* out) {
                             std::memcpy(out, map.values() + first * map.header.channels,
                                         size_t(count * map.header.channels) * sizeof(float));
                         });
        const HealpixPixels back = HealpixReader::openBytes(sink.bytes.data(), sink.bytes.size())->read();
        check(back.header.nside == map.header.nside && back.header.nested == map.header.nested);
        for (size_t i = 0; i < values; ++i)
            check(std::isnan(map.values()[i]) ? std::isnan(back.values()[i]) : back.values()[i] == map.values()[i]);
    } catch (const Exception&) {
    }
    return 0;
}
