#pragma once
// The projection's pixel loop: every output pixel of columns 0 … W − 1 and
// rows 0 … H − 1 takes the texture pixel MapToSource gives it, columns outer.
//
// The loop is three stages: an indexer says where each pixel of a row comes
// from (SourceIndexer.h), a sampler writes the row (RowSampler.h), and the
// columns are shared out in runs over the cores (platform/ParallelFor.h).
// Results and failures are always those of the plain column-major loop: the
// loop runs on several cores, and through double-precision angles, only where
// no pixel can fail (FailingPixels.h); anywhere else it takes one column at a
// time through the exact mapping.
#include "platform/Bitmap.h"
#include "platform/BitmapRows.h"
#include "platform/Picture.h"
#include "projection/MappingSetup.h"
#include "projection/PercentReporter.h"
#include "projection/SourceIndexer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace gyrelle {


// What the loop did, for tests and benchmarks that want to see it.
struct ProjectionStats {
    std::atomic<int64_t> fastPixels{0}; // pixels decided without the exact mapping
    std::atomic<int64_t> interpolatedPixels{0}; // of those, pixels decided by interpolation between knots
};

struct ProjectionOptions {
    unsigned threads = 0;                  // 0: one per core on images of some size
    IndexStage index = IndexStage::Fastest; // the exact mapping wherever a pixel could fail
    ProjectionStats* stats = nullptr;      // optional
    bool bottomUp = false;                 // ProjectBands: the last band first (a bottom-up BMP's order)
};


// The progress per column and the pixels. The mapping of a pixel comes before
// its bitmap access, so a picture without a bitmap fails at the first pixel,
// after that pixel's own mapping faults (if any). Only output rows that exist
// are mapped (min(H, the output's height) of them); the rows below can write
// nothing, and only their faults are looked for, so the first fault reported
// is the one the whole column-major loop would meet.
void ProjectPixels(const MappingSetup& setup, const Picture& texture, Picture& output,
                   const ProgressReport& progress, const ProjectionOptions& options = {});

// Told each finished band: output rows firstRow … firstRow + rowCount − 1 are
// band rows 0 … rowCount − 1 (which the sink may finish: bytes the mapping
// does not write).
using BandSink = std::function<void(int32_t firstRow, int32_t rowCount, Bitmap& band)>;

// Column terms of columns 0 … W − 1, formed on `threads` workers, for callers
// that take every column again band after band (IndexPlan::shareColumnTerms).
// Empty past 2^20 columns (40 MB of terms): each run then forms its own.
std::vector<ColumnTerms> ColumnTermsTable(const MappingSetup& setup, unsigned threads);

// Output rows [firstRow, endRow) of all W columns, band.height() rows at a
// time: each band is mapped into `band` (its format and width are the
// output's; columns beyond its width are dropped) and handed to the sink
// before the next one starts; from the top, or with options.bottomUp from the
// bottom (the bands still start at firstRow + k × band.height()). For setups where no pixel can fail
// (noPixelCanFail in FailingPixels.h; std::invalid_argument otherwise), with
// 0 ≤ firstRow ≤ endRow ≤ H and a band of at least one row. No captions.
void ProjectBands(const MappingSetup& setup, const Bitmap& texture, Bitmap& band, int32_t firstRow,
                  int32_t endRow, const BandSink& sink, const ProjectionOptions& options = {});
// The same from a texture whose rows lie elsewhere (a file's pages).
void ProjectBands(const MappingSetup& setup, const BitmapRows& texture, Bitmap& band, int32_t firstRow,
                  int32_t endRow, const BandSink& sink, const ProjectionOptions& options = {});
// The same with two or more bands of one form and height taken in turn: each
// band is mapped (on another thread) while the one before is with the sink,
// which is still called in order, one band at a time, on the calling thread;
// so a sink that writes keeps busy the cores the mapping would leave idle.
void ProjectBands(const MappingSetup& setup, const BitmapRows& texture, std::span<Bitmap> bands, int32_t firstRow,
                  int32_t endRow, const BandSink& sink, const ProjectionOptions& options = {});

} // namespace gyrelle
