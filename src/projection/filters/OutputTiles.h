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

// Calls visit(y, x0, count) for rows y0 … y1 − 1 of every tile of columns.
template <typename Visit>
void forEachTileRow(int32_t width, int32_t y0, int32_t y1, Visit visit)
{
    for (int32_t x0 = 0; x0 < width; x0 += kTileColumns) {
        const int32_t count = std::min(kTileColumns, width - x0);
        for (int32_t y = y0; y < y1; ++y) visit(y, x0, count);
    }
}

} // namespace gyrelle
