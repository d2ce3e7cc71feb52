#pragma once
// The order in which a band of output rows is filled. The texture is read
// along curves that no hardware prefetcher follows, and a whole output row
// reads more texture lines than the cache holds; taken in tiles a few dozen
// columns wide, row after row, each tile's rows read neighbouring texture
// lines, which the rows before have just brought into the cache.
#include <algorithm>
#include <cstdint>

namespace gyrelle {

inline constexpr int32_t kTileColumns = 64;

// Calls visit(y, x0, count) for rows y0 … y1 − 1 of every tile of columns
// firstColumn … firstColumn + width − 1 (tiles from firstColumn on: a caller
// making an output in parts starts each at a multiple of kTileColumns, so
// that the tiles are the whole output's).
template <typename Visit>
void forEachTileRow(int32_t firstColumn, int32_t width, int32_t y0, int32_t y1, Visit visit)
{
    const int32_t end = firstColumn + width;
    for (int32_t x0 = firstColumn; x0 < end; x0 += kTileColumns) {
        const int32_t count = std::min(kTileColumns, end - x0);
        for (int32_t y = y0; y < y1; ++y) visit(y, x0, count);
    }
}

} // namespace gyrelle
