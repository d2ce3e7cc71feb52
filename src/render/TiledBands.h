#pragma once
// The projection of a texture larger than its memory budget, read in tiles
// (imagefiles/TileReader.h) through a bounded cache. Same bytes as
// ExactBands.h and FilteredBands.h make from the whole texture, for every
// budget: the output is made in tiles of kOutputTile pixels (MemoryBudget.h),
// a row of tiles at a time, left to right, so that neighbouring output tiles
// share most of their texture tiles. For each output tile
//   1. the texture pixels it reads are found from its own positions: the
//      exact mapping's integers (formed once and kept for step 4), or for
//      a filter each centre's position, widened by its footprint and the
//      filter's reach; a region that reaches past a pole takes whole rows
//      there, and one that crosses the wrap column carries on at column 0;
//   2. the texture tiles under them are made resident in the cache (decoded
//      on every core, the least recently used given up first);
//   3. they are copied into a window (a RasterView with an origin: rows from
//      the region's first, columns from its first round the wrap column);
//   4. the sampler runs on the window as it runs on a whole texture.
// The output rows go to the writer in bands (OutputBands.h) as for a whole
// texture.
#include "imagefiles/ImageWriter.h"
#include "imagefiles/TileReader.h"
#include "projection/MappingSetup.h"
#include "projection/PercentReporter.h"
#include "projection/filters/FilterKind.h"
#include "projection/filters/FilteredBitmap.h"

#include <cstdint>

namespace gyrelle::render {

// As ProjectExactBands, the texture read from `tiles`.
void ProjectTiledExactBands(const MappingSetup& setup, imagefiles::TileReader& tiles, uint64_t budget,
                            const imagefiles::RasterForm& outputForm, imagefiles::RowWriter& writer,
                            const ProgressReport& progress);

// As ProjectFilteredBands, the texture read from `tiles` (at their own form;
// brought to FilterableForm here for any filter but nearest). `allFinite`
// says whether the whole texture holds only finite samples
// (HoldsOnlyFiniteSamples), which decides how float samples are summed.
void ProjectTiledFilteredBands(const MappingSetup& setup, imagefiles::TileReader& tiles, bool allFinite,
                               FilterKind filter, OutputSize size, uint64_t budget,
                               const imagefiles::RasterForm& outputForm, imagefiles::RowWriter& writer,
                               const ProgressReport& progress);

// Whether every tile holds only finite samples (true at once for integer
// samples): every tile read once, on every core.
bool TilesHoldOnlyFiniteSamples(imagefiles::TileReader& tiles);

} // namespace gyrelle::render
