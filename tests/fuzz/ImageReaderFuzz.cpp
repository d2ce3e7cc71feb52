// Any bytes at all, read as the kind this target is built for (IMAGE_KIND):
// the reader either gives a picture of the form its header announced or
// raises one of the platform's exceptions, and a picture it gives survives
// being written and read back unchanged.
#include "FuzzPromises.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "imagefiles/RasterBudget.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace gyrelle;
using namespace gyrelle::fuzzing;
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

// What an EXR gives read in parts, as a texture beyond the memory budget is
// read, is what it gave whole: every row once, in order, and each tile its
// own pixels. A part may fail where the whole did not (a chunk decoded alone),
// but only with the platform's exceptions.
void checkReadInParts(const uint8_t* data, size_t size, const Raster& whole)
{
    const RasterForm& form = whole.form();
    const size_t rowBytes = form.rowBytes();
    uint32_t next = 0;
    openImage(memorySource(data, size), FileKind::IMAGE_KIND)
        ->readRows([&](const uint8_t* rows, size_t stride, uint32_t y0, uint32_t count) {
            check(y0 == next && count > 0 && uint64_t(y0) + count <= form.height);
            for (uint32_t i = 0; i < count; ++i)
                check(std::memcmp(rows + size_t(i) * stride, whole.row(y0 + i), rowBytes) == 0);
            next = y0 + count;
        });
    check(next == form.height);
    const auto reader = openImage(memorySource(data, size), FileKind::IMAGE_KIND);
    const auto tiles = reader->tiles();
    if (!tiles)
        return;
    const uint32_t tw = tiles->tileWidth(), th = tiles->tileHeight();
    const size_t pixel = size_t(form.layout.bytesPerPixel());
    check(uint64_t(tw) * th * pixel <= (uint64_t(1) << 24));
    std::vector<uint8_t> tile(size_t(tw) * th * pixel);
    for (uint32_t r = 0; r < tiles->tilesDown(); ++r)
        for (uint32_t c = 0; c < tiles->tilesAcross(); ++c) {
            tiles->readTile(c, r, tile.data(), size_t(tw) * pixel, (r + c) % 2);
            const uint32_t w = std::min(tw, form.width - c * tw), h = std::min(th, form.height - r * th);
            for (uint32_t y = 0; y < h; ++y)
                check(std::memcmp(tile.data() + size_t(y) * tw * pixel, whole.row(r * th + y) + size_t(c) * tw * pixel,
                                  size_t(w) * pixel)
                      == 0);
        }
}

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
        if (kind == FileKind::Exr)
            checkReadInParts(data, size, raster);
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
