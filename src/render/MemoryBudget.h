#pragma once
// How much memory a projection may take, and what follows from it: a texture
// whose pixels fit is read whole, as always; a larger one is read in tiles
// through a bounded cache (TiledBands.h). The one place the figures are
// decided.
//
// What the tiled projection holds at most, beside the program itself:
//   - the output bands in flight (OutputBands.h: three of them, each a row of
//     output tiles, and their converted copies);
//   - the texture tiles one output tile needs, pinned while it is made, and
//     the window they are copied into (the same area again);
//   - a fixed allowance for the writer's buffers and the codecs;
//   - the rest: texture tiles kept for the next output tiles.
// The tiles one output tile needs are bounded by its extent on the sphere:
// any two of its points are at most (T + 1) output pixels apart along its
// columns plus as many along its rows, and a texture row's latitude changes
// no faster than the distance on the sphere, so its texture rows span at
// most that distance in texture rows, plus the filter's reach; near a pole
// they may take every column. The budget that holds those tiles twice (the
// tiles and their window) is the smallest that always works.
#include "imagefiles/ImageForm.h"
#include "platform/Exceptions.h"
#include "projection/filters/FilterKind.h"

#include <cstdint>
#include <string>

namespace gyrelle::render {

// Output tiles are this many pixels a side (a multiple of the samplers' 64
// columns, so that a tile's columns are cut as the whole output's are).
inline constexpr int32_t kOutputTile = 256;

// A budget too small for one output tile's texture tiles.
class EBudgetTooSmall : public Exception {
public:
    EBudgetTooSmall(uint64_t budget, uint64_t smallest);
    uint64_t smallest() const { return smallest_; }

private:
    uint64_t smallest_;
};

// The budget when none is given: seven eighths of the memory available
// (MemAvailable), leaving some to the page cache the codecs read through.
uint64_t DefaultMemoryBudget();

// "1.5 GiB", "512 MiB": how budgets are told.
std::string BudgetText(uint64_t bytes);

// The writer's buffers and the codecs' state, counted once.
inline constexpr uint64_t kFixedAllowance = uint64_t(64) << 20;

// What reading the whole texture of `form` costs: its pixels, their
// filterable copy when one is made (`converted`), and the fixed allowance.
uint64_t WholeTextureCost(const imagefiles::RasterForm& form, bool converted);

// The geometry a tiled projection works with.
struct TiledGeometry {
    int64_t textureWidth, textureRows; // pixels
    int64_t tileWidth, tileHeight;     // the texture's tiles
    int64_t tileBytes;                 // one tile at the form it is held in
    int64_t outputWidth, outputRows;   // the output's grid
    int64_t outputRowBytes;            // one output row as made plus as written
    int32_t writerRows;                // the writer's row multiple (TIFF strip rows)
    uint64_t writerBytes;              // the writer's own buffers (RowWriter::workingBytes)
    bool exact;                        // the exact mapping (output W × W/2 on the texture's columns)
    FilterKind filter;
};

// The geometry of a texture held in `held` form, in tiles of that size, into
// an output of that grid whose rows are made of `madeRowBytes` bytes and
// written of `writtenRowBytes` (the same when no conversion is needed), to a
// writer taking rows in multiples of `writerRows` and holding `writerBytes`
// of its own.
TiledGeometry MakeTiledGeometry(const imagefiles::RasterForm& held, uint32_t tileWidth, uint32_t tileHeight,
                                int64_t outputWidth, int64_t outputRows, size_t madeRowBytes, size_t writtenRowBytes,
                                uint32_t writerRows, uint64_t writerBytes, bool exact, FilterKind filter);

// Rows of one band of output tiles.
int64_t TiledBandRows(const TiledGeometry& g);
// Bytes of the output bands in flight.
uint64_t TiledBandBytes(const TiledGeometry& g);
// What a tiled projection holds beside its texture tiles: the fixed
// allowance, the output bands and the writer's own buffers.
uint64_t TiledFixedBytes(const TiledGeometry& g);
// The most texture tiles one output tile can need (the bound above).
uint64_t MostTilesForOneOutputTile(const TiledGeometry& g);
// The smallest budget a tiled projection of this geometry always works in.
uint64_t SmallestTiledBudget(const TiledGeometry& g);
// How far a filter's taps reach past a sample's position, in texture pixels.
int32_t FilterReach(FilterKind filter);

} // namespace gyrelle::render
