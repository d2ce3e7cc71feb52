/*
 * Runs output rows through a few reusable buffers: each band is made and converted in its slot,
 * then written from that slot. The slot carries the band's position and row count from one step to
 * the other, so it must not be refilled before its write ends.
 */
#include "render/OutputBands.h"

#include "imagefiles/RowConversion.h"
#include "platform/BandPipeline.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <memory>
#include <new>

namespace gyrelle::render {

using namespace imagefiles;

void WriteInBands(const RasterForm& made, const RasterForm& written, uint32_t bandRows, RowWriter& writer,
                  const std::function<void(uint8_t* rows, uint32_t y0, uint32_t count)>& make,
                  const std::function<void(uint32_t rowsDone)>& done)
{
    const uint32_t rows = made.height;
    if (rows == 0)
        return;
    bandRows = std::max<uint32_t>(bandRows, 1);
    const uint32_t multiple = std::max<uint32_t>(writer.rowMultiple(), 1);
    // Rounds up to the writer's multiple, 100 rows becoming 112 for 16. The sum is 64-bit so it
    // cannot wrap, and is capped at the full height, which makes a single band.
    if (bandRows % multiple != 0)
        bandRows = std::min<uint64_t>(uint64_t(bandRows) + multiple - bandRows % multiple, rows);
    const RowConversion conversion(made, written);
    const size_t rowBytes = made.rowBytes();
    const size_t outRowBytes = written.rowBytes();

    struct Band {
        std::unique_ptr<uint8_t[]> rows;
        std::unique_ptr<uint8_t[]> converted;
        uint32_t y0 = 0, count = 0;
    };
    // TiledBandBytes counts three bands as well; change both together.
    constexpr int kBands = 3;
    Band bands[kBands];
    try {
        for (Band& b : bands) {
            b.rows.reset(new uint8_t[size_t(bandRows) * rowBytes]);
            // Left null when no conversion is needed, which is how both steps below choose their
            // buffer.
            if (!conversion.identity())
                b.converted.reset(new uint8_t[size_t(bandRows) * outRowBytes]);
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }

    RunBandPipeline(
        (int64_t(rows) + bandRows - 1) / bandRows, kBands,
        [&](int64_t band, int slot) {
            Band& b = bands[slot];
            b.y0 = uint32_t(band) * bandRows;
            b.count = std::min(bandRows, rows - b.y0);
            make(b.rows.get(), b.y0, b.count);
            if (b.converted)
                for (uint32_t i = 0; i < b.count; ++i)
                    conversion.convert(b.rows.get() + i * rowBytes, b.converted.get() + i * outRowBytes);
        },
        [&](int64_t, int slot) {
            const Band& b = bands[slot];
            if (b.converted)
                writer.writeRows(b.converted.get(), outRowBytes, b.count);
            else
                writer.writeRows(b.rows.get(), rowBytes, b.count);
            done(b.y0 + b.count);
        });
}

} // namespace gyrelle::render
