/*
 * Fills output rows by asking a mapping where each output pixel's centre falls on the texture and
 * filtering the texture there. FilterRows picks one of three paths: plain copies for Nearest,
 * FootprintRows where the filter averages over footprints, and otherwise one kernel sample a
 * pixel. On that last path the storage form and the kernel are turned into template arguments once
 * per call, so the pixel loop holds no dispatch. The finiteness scan belongs before all this: its
 * answer, kept in the view's allFinite, selects the guarded or the unguarded sums.
 */
#include "projection/filters/FilterSampler.h"

#include "projection/filters/AreaFilter.h"
#include "projection/filters/FilterKernels.h"
#include "projection/filters/FilterTaps.h"
#include "projection/filters/OutputTiles.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace gyrelle {

namespace {

// The order matters: startSums may set a reference that accumulate subtracts from every tap and
// store adds back. All three need the same (tx, ty), as store may fall back to the pixel under it.
template <typename Kernel, typename Pixel>
GYRELLE_TAP_INLINE void sampleOne(const RasterView& texture, double tx, double ty, uint8_t* colour)
{
    taps::SumsFor<Pixel> sums = taps::startSums<Pixel>(texture, tx, ty);
    taps::accumulate<Kernel, Pixel>(texture, tx, ty, 1.0f, sums);
    taps::store<Pixel>(sums, texture, tx, ty, colour);
}

template <typename Kernel, typename Pixel, typename Mapping>
void kernelRows(const Mapping& mapping, const RasterView& texture, const RasterTarget& output,
                int32_t y0, int32_t y1)
{
    // Each tile row is mapped, and its texture lines asked for, while the
    // row before is sampled: the texture is read along a curve that no
    // hardware prefetcher follows.
    double tx[2][kTileColumns], ty[2][kTileColumns];
    // Needs a tile's rows in ascending order with the same x0 and count. Row y uses buffer y & 1
    // and fills the other for y + 1; only y0, at the start of a tile, has no row before it to do
    // so.
    forEachTileRow(output.firstColumn, output.width, y0, y1, [&](int32_t y, int32_t x0, int32_t count) {
        const int now = y & 1;
        if (y == y0) mapping.mapColumns(y, x0, count, tx[now], ty[now]);
        if (y + 1 < y1) {
            mapping.mapColumns(y + 1, x0, count, tx[!now], ty[!now]);
            for (int32_t i = 0; i < count; ++i) taps::prefetch<Kernel, Pixel>(texture, tx[!now][i], ty[!now][i]);
        }
        // x0 counts in the whole output's columns, while a row's memory starts at firstColumn:
        // with firstColumn 512 and x0 576, writing starts 64 pixels in.
        uint8_t* out = output.row(y) + size_t(x0 - output.firstColumn) * Pixel::kBytes;
        for (int32_t i = 0; i < count; ++i)
            sampleOne<Kernel, Pixel>(texture, tx[now][i], ty[now][i], out + size_t(i) * Pixel::kBytes);
    });
}

// Each output pixel takes the stored samples of the texture pixel under its
// centre, bytes as they are: any depth, palette indices included.
template <typename Mapping>
void nearestRows(const Mapping& mapping, const RasterView& texture, const RasterTarget& output,
                 int32_t y0, int32_t y1)
{
    const size_t bytes = texture.pixelBytes();
    double tx[kTileColumns], ty[kTileColumns];
    forEachTileRow(output.firstColumn, output.width, y0, y1, [&](int32_t y, int32_t x0, int32_t count) {
        mapping.mapColumns(y, x0, count, tx, ty);
        uint8_t* out = output.row(y) + size_t(x0 - output.firstColumn) * bytes;
        for (int32_t i = 0; i < count; ++i) {
            // A position on the far edge, such as 4096.0 in a texture 4096 wide, is held to the
            // last column, 4095.
            const int32_t column = std::clamp(int32_t(tx[i]), 0, texture.width - 1);
            const int32_t row = std::clamp(int32_t(ty[i]), 0, texture.rows - 1);
            std::memcpy(out + size_t(i) * bytes, texture.row(row) + texture.column(column) * bytes, bytes);
        }
    });
}

} // namespace

bool HoldsOnlyFiniteSamples(const RasterView& texture, unsigned threads)
{
    if (texture.sample != SampleType::F32 && texture.sample != SampleType::F16)
        return true;
    const bool half = texture.sample == SampleType::F16;
    const size_t samples = size_t(std::max(texture.width, 0)) * size_t(texture.channels);
    std::atomic<bool> seen{false};
    // Blocks of rows a core: a float texture is read once, at memory's pace.
    constexpr int32_t kBlockRows = 64;
    // Rounded up, so a short last block counts: 130 rows make 3 blocks, the last of 2 rows.
    const int64_t blocks = (int64_t(texture.rows) + kBlockRows - 1) / kBlockRows;
    parallelFor(blocks, threads, [&](int64_t block, unsigned) {
        const int32_t first = int32_t(block) * kBlockRows;
        const int32_t end = std::min(texture.rows, first + kBlockRows);
        // The flag is looked at once a row, so the loops over samples need no early exit; a block
        // stops at its next row after any thread has found a bad sample.
        for (int32_t y = first; y < end && !seen.load(std::memory_order_relaxed); ++y) {
            const uint8_t* row = texture.row(y);
            uint32_t all = 0;
            // All exponent bits set: an infinity or a NaN.
            if (half) {
                for (size_t i = 0; i < samples; ++i) {
                    uint16_t bits;
                    std::memcpy(&bits, row + 2 * i, 2);
                    // The largest finite half, 0x7BFF, passes; 0x7C00, infinity, does not. The
                    // sign bit is masked off, so both infinities are caught.
                    all |= uint32_t((bits & 0x7C00u) == 0x7C00u);
                }
            } else {
                for (size_t i = 0; i < samples; ++i) {
                    uint32_t bits;
                    std::memcpy(&bits, row + 4 * i, 4);
                    all |= uint32_t((bits & 0x7F800000u) == 0x7F800000u);
                }
            }
            if (all != 0)
                seen.store(true, std::memory_order_relaxed);
        }
    });
    return !seen.load();
}

void SampleTexture(const RasterView& texture, FilterKind filter, double tx, double ty, uint8_t* colour)
{
    // Colour is left unwritten here, and for Nearest too, since withKernel then visits nothing.
    if (filter == FilterKind::Area)
        return;
    taps::withFilterPixel(texture, [&](auto pixel) {
        kernels::withKernel(filter, [&](auto kernel) {
            sampleOne<decltype(kernel), decltype(pixel)>(texture, tx, ty, colour);
        });
    });
}

bool AveragesOverFootprints(FilterKind filter, SkyGrid texture, SkyGrid output)
{
    // Either axis alone is enough: a 4096 × 2048 texture on a 4096 × 1024 output is averaged even
    // for bilinear.
    return filter == FilterKind::Area || filter == FilterKind::Lanczos3 || filter == FilterKind::Lanczos5
           || output.width < texture.width
           || output.rows < texture.rows;
}

namespace {

template <typename Mapping>
void filterRowsOf(const Mapping& mapping, const RasterView& texture, FilterKind filter,
                  const RasterTarget& output, int32_t y0, int32_t y1)
{
    // Nearest must leave first: a smaller output would send it on to FootprintRows, and at other
    // sizes withKernel would call nothing and leave the rows unwritten.
    if (filter == FilterKind::Nearest)
        return nearestRows(mapping, texture, output, y0, y1);
    // Compares the mapping's whole grids, not the raster's width, so a target covering only some
    // columns gets the same choice as the full picture.
    if (AveragesOverFootprints(filter, mapping.texture(), mapping.output()))
        return FootprintRows(mapping, texture, filter, output, y0, y1);
    // Bilinear and bicubic at the texture's size or larger: one sample each.
    taps::withFilterPixel(texture, [&](auto pixel) {
        kernels::withKernel(filter, [&](auto kernel) {
            kernelRows<decltype(kernel), decltype(pixel)>(mapping, texture, output, y0, y1);
        });
    });
}

} // namespace

void FilterRows(const SamplingMap& mapping, const RasterView& texture, FilterKind filter,
                const RasterTarget& output, int32_t y0, int32_t y1)
{
    filterRowsOf(mapping, texture, filter, output, y0, y1);
}

void FilterRows(const FormMapping& mapping, const RasterView& texture, FilterKind filter,
                const RasterTarget& output, int32_t y0, int32_t y1)
{
    filterRowsOf(mapping, texture, filter, output, y0, y1);
}

} // namespace gyrelle
