// Any bytes at all, read as the kind this target is built for (IMAGE_KIND):
// the reader either gives a picture of the form its header announced or
// raises one of the platform's exceptions, and a picture it gives survives
// being written and read back unchanged.
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "imagefiles/RasterBudget.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace gyrelle;
using namespace gyrelle::imagefiles;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Small pictures only: a few bytes may claim a huge one.
    setMaxRasterBytes(uint64_t(1) << 22);
    // A JPEG's scans each pass over the whole picture: a few bytes each.
    setMaxJpegScans(100);
    // A fixed figure for the memory available: the same verdict on every
    // run, and no reading of /proc/meminfo per input.
    setAvailableMemoryForTesting(uint64_t(1) << 30);
    return 0;
}

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

class MemorySink final : public FileSink {
public:
    void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
    void overwrite(uint64_t offset, const uint8_t* data, size_t size) override
    {
        check(offset + size <= bytes.size());
        std::memcpy(bytes.data() + offset, data, size);
    }
    std::vector<uint8_t> bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr FileKind kind = FileKind::IMAGE_KIND;
    try {
        const auto reader = openImage(memorySource(data, size), kind);
        const RasterForm announced = reader->header().form;
        const Raster raster = reader->read();
        check(raster.width() == announced.width && raster.height() == announced.height);
        check(raster.layout() == announced.layout);
        if (kind == FileKind::Jpeg || !unwritableReason(kind, raster.form()).empty())
            return 0;
        MemorySink sink;
        const auto writer = startWriting(kind, sink, raster.form(), {});
        for (uint32_t y = 0; y < raster.height(); ++y)
            writer->writeRows(raster.row(y), raster.stride(), 1);
        writer->finish();
        const Raster back = openImage(memorySource(sink.bytes.data(), sink.bytes.size()), kind)->read();
        check(back.layout() == raster.layout());
        for (uint32_t y = 0; y < raster.height(); ++y)
            check(std::memcmp(back.row(y), raster.row(y), raster.form().rowBytes()) == 0);
    } catch (const Exception&) {
    }
    return 0;
}
