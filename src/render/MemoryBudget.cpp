/*
 * Works out what a projection will hold in memory, so that the caller can read a texture whole or
 * in tiles, or refuse the budget. WholeTextureCost is what the caller compares with the budget.
 * When it is exceeded, MakeTiledGeometry gathers the sizes, from which the band, fixed and tile
 * figures add up to SmallestTiledBudget. Apart from DefaultMemoryBudget, which asks the system,
 * results depend on the arguments alone.
 */
#include "render/MemoryBudget.h"

#include "platform/PictureBudget.h"
#include "render/FilterableTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace gyrelle::render {

// The --memory figure is rounded up to a whole MiB so that following the advice always suffices:
// 100 MiB and one byte gives 101M.
EBudgetTooSmall::EBudgetTooSmall(uint64_t budget, uint64_t smallest)
    : Exception("a memory budget of " + BudgetText(budget)
                + " cannot hold the texture tiles one output tile needs; the smallest that works is "
                + BudgetText(smallest) + " (--memory " + std::to_string((smallest + (uint64_t(1) << 20) - 1) >> 20)
                + "M)"),
      smallest_(smallest)
{
}

uint64_t DefaultMemoryBudget()
{
    const uint64_t available = availableMemory();
    // The largest value is passed on unscaled, so that no cost can exceed it and the texture is
    // read whole.
    if (available == std::numeric_limits<uint64_t>::max())
        return available;
    // Dividing before multiplying keeps the product from overflowing.
    return available / 8 * 7;
}

std::string BudgetText(uint64_t bytes)
{
    char text[48];
    // GiB are rounded to the nearest tenth, MiB upwards; one byte short of 1 GiB therefore reads
    // "1024 MiB".
    if (bytes >= (uint64_t(1) << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(uint64_t(1) << 30));
    else
        std::snprintf(text, sizeof text, "%.0f MiB", std::ceil(double(bytes) / double(uint64_t(1) << 20)));
    return text;
}

uint64_t WholeTextureCost(const imagefiles::RasterForm& form, bool converted)
{
    const uint64_t pixels = form.pixelBytes();
    // Zero bytes for a form that has pixels is taken as a size too large to count, and becomes a
    // cost above every budget but the largest value.
    if (pixels == 0 && form.width != 0 && form.height != 0)
        return std::numeric_limits<uint64_t>::max();
    // The filterable copy is made while the texture is still held.
    const uint64_t copy = converted ? FilterableForm(form).pixelBytes() : 0;
    return pixels + copy + kFixedAllowance;
}

int32_t FilterReach(FilterKind filter)
{
    switch (filter) {
    case FilterKind::Nearest: return 1;
    case FilterKind::Bilinear: return 2;
    case FilterKind::Bicubic: return 3;
    case FilterKind::Lanczos3: return 4;
    case FilterKind::Area:
    case FilterKind::Lanczos5: return 6;
    }
    return 4;
}

TiledGeometry MakeTiledGeometry(const imagefiles::RasterForm& held, uint32_t tileWidth, uint32_t tileHeight,
                                int64_t outputWidth, int64_t outputRows, size_t madeRowBytes, size_t writtenRowBytes,
                                uint32_t writerRows, uint64_t writerBytes, bool exact, FilterKind filter)
{
    TiledGeometry g;
    g.textureWidth = held.width;
    g.textureRows = held.height;
    g.tileWidth = tileWidth;
    g.tileHeight = tileHeight;
    // Widening the first factor makes the whole product 64-bit.
    g.tileBytes = int64_t(tileWidth) * tileHeight * held.layout.bytesPerPixel();
    g.outputWidth = outputWidth;
    g.outputRows = outputRows;
    g.outputRowBytes = int64_t(madeRowBytes + (madeRowBytes == writtenRowBytes ? 0 : writtenRowBytes));
    g.writerRows = int32_t(std::max<uint32_t>(writerRows, 1));
    g.writerBytes = writerBytes;
    g.exact = exact;
    g.filter = filter;
    return g;
}

int64_t TiledBandRows(const TiledGeometry& g)
{
    const int64_t multiple = std::max<int64_t>(g.writerRows, 1);
    // Rounds up to the writer's multiple: 100 makes 300 rows of the 256. An output shorter than
    // that is one band.
    const int64_t rows = (kOutputTile + multiple - 1) / multiple * multiple;
    return std::min<int64_t>(rows, std::max<int64_t>(g.outputRows, 1));
}

uint64_t TiledBandBytes(const TiledGeometry& g)
{
    // Three in flight (OutputBands.h), each as made and as written.
    return uint64_t(3) * uint64_t(TiledBandRows(g)) * uint64_t(g.outputRowBytes);
}

uint64_t TiledFixedBytes(const TiledGeometry& g) { return kFixedAllowance + TiledBandBytes(g) + g.writerBytes; }

uint64_t MostTilesForOneOutputTile(const TiledGeometry& g)
{
    // Radians an output pixel spans along a column and along a row, and
    // texture rows a radian of latitude spans.
    const double pi = 3.14159265358979323846;
    double alongRow, alongColumn, rowsPerRadian;
    // In the exact mapping an output pixel spans one texture pixel both ways, so the extent comes
    // to 257 * 2 = 514 texture rows, whatever the width.
    if (g.exact) {
        alongRow = alongColumn = 2 * pi / double(std::max<int64_t>(g.textureWidth, 1));
        rowsPerRadian = double(g.textureWidth) / (2 * pi);
    } else {
        alongRow = 2 * pi / double(std::max<int64_t>(g.outputWidth, 1));
        alongColumn = pi / double(std::max<int64_t>(g.outputRows, 1));
        rowsPerRadian = double(g.textureRows) / pi;
    }
    const double extent = (kOutputTile + 1) * (alongRow + alongColumn) * rowsPerRadian;
    const double span = std::ceil(extent) + 2.0 * (FilterReach(g.filter) + 2);
    const int64_t rows = std::min<int64_t>(int64_t(span), g.textureRows);
    // The extra tile row is for a span that starts inside a tile. About 520 rows in tiles of 256
    // take 3, plus 1, so 4 at most; 8192 columns are 32 tiles across, making 128 tiles.
    const int64_t tileRows = std::min<int64_t>((rows + g.tileHeight - 1) / g.tileHeight + 1,
                                               (g.textureRows + g.tileHeight - 1) / g.tileHeight);
    const int64_t across = (g.textureWidth + g.tileWidth - 1) / g.tileWidth;
    return uint64_t(tileRows) * uint64_t(across);
}

uint64_t SmallestTiledBudget(const TiledGeometry& g)
{
    // The tiles, and the window they are copied into (and a few bytes past it).
    return TiledFixedBytes(g) + 2 * MostTilesForOneOutputTile(g) * uint64_t(g.tileBytes) + 4096;
}

} // namespace gyrelle::render
