#pragma once
// The first stage of the projection loop: where each output pixel comes from,
// row by row over a run of columns.
//
// Four ways give the same positions: the exact mapping for every pixel,
// double-precision angles (one lane at a time, or four with AVX2) that fall
// back on the exact mapping wherever they cannot prove the integers, and
// quadratic interpolation between double-precision knots, which falls back on
// the double-precision angles (InterpolatedIndex.h). The cheap ways are used
// only where no pixel can fail; elsewhere the plan takes the exact mapping
// whatever was asked.
#include "projection/DoublePrecisionIndex.h"
#include "projection/InterpolatedIndex.h"
#include "projection/MappingSetup.h"
#include "projection/MappingTerms.h"
#include "projection/SourceRow.h"

#include <cstdint>
#include <vector>

namespace gyrelle {

enum class IndexStage : uint8_t {
    Exact,        // the mapping itself for every pixel
    ScalarDouble, // double-precision angles, one pixel at a time
    Avx2,         // the same, four lanes at a time (one at a time on a CPU without AVX2)
    Fastest,      // Interpolated where the CPU has AVX2, else ScalarDouble
    Interpolated, // knots and interpolation, then Avx2 (ScalarDouble on a CPU without AVX2)
};

// What every worker's indexer shares for one setup and a range of output rows.
class IndexPlan {
public:
    // Row terms are formed for rows [firstRow, endRow) only.
    IndexPlan(const MappingSetup& setup, int32_t firstRow, int32_t endRow, IndexStage stage);

    const MappingSetup& setup() const { return setup_; }
    int32_t firstRow() const { return firstRow_; }
    int32_t endRow() const { return endRow_; }
    // Whether the double-precision way is in use.
    bool cheap() const { return cheap_.enabled; }
    // Whether the interpolation is in use, and its knots' spacing.
    bool interpolated() const { return interpolation_.enabled; }
    int32_t knotSpacing() const { return interpolation_.spacing; }

    // Column terms of columns 0 … W − 1 formed beforehand, for callers that
    // take the same columns again and again (band after band); they must
    // outlive the plan's use. Without them each run forms its own.
    void shareColumnTerms(const std::vector<ColumnTerms>* columns) { columnTable_ = columns; }

private:
    friend class SourceIndexer;
    MappingSetup setup_;
    int32_t firstRow_;
    int32_t endRow_;
    std::vector<RowTerms> rows_;
    DoublePlan cheap_;
    InterpolationPlan interpolation_;
    DoubleRowStage rowStage_ = nullptr;
    bool poleRowsOnly_ = false; // every row takes a pole branch: no column needs its sine and cosine
    const std::vector<ColumnTerms>* columnTable_ = nullptr;
};

// One per thread. Set a run of columns, then ask for rows.
class SourceIndexer {
public:
    static constexpr int32_t kMaxColumns = kMaxIndexColumns;

    explicit SourceIndexer(const IndexPlan& plan) : plan_(plan) {}

    // Columns x0 … x1 − 1, at most kMaxColumns of them. Never throws: a
    // column's fault waits in its terms for its first pixel.
    void setColumns(int32_t x0, int32_t x1);

    // The sources of output row y (within the plan's rows) over the columns
    // set. The exact mapping raises a pixel's fault, taking the columns in
    // order; the row's earlier positions are then formed but not handed on.
    SourceRow indexRow(int32_t y);

    // Pixels decided without the exact mapping so far (by interpolation or
    // by the double-precision angles), and of those, by interpolation.
    int64_t cheapPixels() const { return cheapPixels_; }
    int64_t interpolatedPixels() const { return interpolatedPixels_; }

private:
    const IndexPlan& plan_;
    int32_t x0_ = 0;
    int32_t count_ = 0;
    int64_t cheapPixels_ = 0;
    int64_t interpolatedPixels_ = 0;
    ColumnTerms columns_[kMaxColumns];
    int32_t column_[kMaxColumns];
    int32_t row_[kMaxColumns];
    DoubleLanes lanes_;
    // The interpolation's knots, and the pixels it leaves, packed for the
    // double-precision stage.
    KnotColumns knots_;
    KnotBlock block_;
    DoubleLanes spare_;
    int32_t spareAt_[kMaxColumns];
    int32_t spareColumn_[kMaxColumns];
    int32_t spareRow_[kMaxColumns];

    void interpolateRow(int32_t at);
};

} // namespace gyrelle
