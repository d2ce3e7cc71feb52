#include "projection/SourceIndexer.h"

#include "projection/FailingPixels.h"
#include "projection/MapToSource.h"

#include <algorithm>

namespace gyrelle {

IndexPlan::IndexPlan(const MappingSetup& setup, int32_t firstRow, int32_t endRow, IndexStage stage)
    : setup_(setup), firstRow_(firstRow), endRow_(endRow)
{
    // Row terms never throw; a row's fault waits in its terms for the first
    // pixel that uses it.
    rows_.reserve(size_t(endRow > firstRow ? endRow - firstRow : 0));
    for (int32_t y = firstRow; y < endRow; ++y) rows_.push_back(rowTerms(setup.geometry.quarter, y));
    // A texture of a row or two leaves only pole rows to map; with the tilt
    // on the pole's side they take the pole branch and read nothing of the
    // column's angle, so its sine and cosine (most of a column's cost, which
    // on such a texture is most of the work) need not be formed.
    const Extended beta = setup.tilt.beta;
    poleRowsOnly_ = std::all_of(rows_.begin(), rows_.end(), [&](const RowTerms& r) {
        return r.fault == HeldFault::None && ((r.northPole && beta >= 0) || (r.southPole && beta <= 0));
    });
    // The double-precision way forms no faults, so it must not meet any.
    if (stage == IndexStage::Exact || !noPixelCanFail(setup)) return;
    cheap_ = DoublePlan::make(setup, rows_);
    const bool avx2 = cpuHasAvx2();
    const bool vector = stage != IndexStage::ScalarDouble && avx2;
    rowStage_ = vector ? doubleRowAvx2 : doubleRowScalar;
    if ((stage == IndexStage::Interpolated || stage == IndexStage::Fastest) && avx2)
        interpolation_ = InterpolationPlan::make(setup, cheap_, rows_);
}

void SourceIndexer::setColumns(int32_t x0, int32_t x1)
{
    x0_ = x0;
    count_ = x1 - x0;
    const MappingSetup& setup = plan_.setup_;
    if (plan_.columnTable_)
        std::copy_n(plan_.columnTable_->data() + x0, count_, columns_);
    else if (plan_.poleRowsOnly_)
        for (int32_t i = 0; i < count_; ++i) columns_[i] = columnTermsForPoleRows(setup.geometry.step, setup.sigma, x0 + i);
    else
        for (int32_t i = 0; i < count_; ++i) columns_[i] = columnTerms(setup.geometry.step, setup.sigma, x0 + i);
    if (plan_.cheap_.enabled) loadDoubleColumns(setup, columns_, count_, lanes_);
    if (!plan_.interpolation_.enabled) return;
    // Knots at x0, x0 + K, …, through the end of the last segment of 2K
    // columns, which may lie past the run or the image.
    const int32_t spacing = plan_.interpolation_.spacing;
    const int32_t segments = (count_ + 2 * spacing - 1) / (2 * spacing);
    knots_.count = 2 * segments + 1;
    const double sinBeta = double(setup.tilt.sinBeta);
    const int32_t width = setup.geometry.width;
    for (int32_t j = 0; j < knots_.count; ++j) {
        const int32_t x = x0 + j * spacing;
        const ColumnTerms terms = x - x0 < count_   ? columns_[x - x0]
                                  : plan_.columnTable_ && x < width ? (*plan_.columnTable_)[size_t(x)]
                                                                    : columnTerms(setup.geometry.step, setup.sigma, x);
        knots_.cosLambda[j] = terms.cosLambda;
        knots_.sinLambda[j] = terms.sinLambda;
        knots_.sinCos[j] = sinBeta * terms.cosLambda;
    }
    block_.firstRow = -1;
}

// The row through the interpolation; what it leaves through the
// double-precision stage, packed; what that leaves through the exact mapping.
void SourceIndexer::interpolateRow(int32_t at)
{
    const DoublePlan& cheap = plan_.cheap_;
    const int32_t count = count_;
    if (!block_.holds(at))
        formKnots(cheap, cheap.rows.data(), knots_, at,
                  std::min<int32_t>(kKnotRows, int32_t(plan_.rows_.size()) - at), block_);
    int32_t decided = 0;
    const uint64_t mask =
        gyrelle::interpolateRow(cheap, plan_.interpolation_, block_, at, knots_.count, count, column_, row_, decided);
    interpolatedPixels_ += decided;
    cheapPixels_ += decided;
    if (decided == count) return;
    int32_t left = 0;
    for (int32_t i = 0; i < count; ++i) {
        if ((mask >> i) & 1) continue;
        spareAt_[left] = i;
        spare_.cosLambda[left] = lanes_.cosLambda[i];
        spare_.sinLambda[left] = lanes_.sinLambda[i];
        spare_.sinCos[left] = lanes_.sinCos[i];
        ++left;
    }
    cheapPixels_ += plan_.rowStage_(cheap, cheap.rows[size_t(at)], left, spare_, spareColumn_, spareRow_);
    const RowTerms& row = plan_.rows_[size_t(at)];
    for (int32_t n = 0; n < left; ++n) {
        const int32_t i = spareAt_[n];
        if (spare_.ok[n]) {
            column_[i] = spareColumn_[n];
            row_[i] = spareRow_[n];
        } else {
            const SourcePixel p = mapWithTerms(plan_.setup_, columns_[i], row);
            column_[i] = p.column;
            row_[i] = p.row;
        }
    }
}

SourceRow SourceIndexer::indexRow(int32_t y)
{
    const MappingSetup& setup = plan_.setup_;
    const size_t at = size_t(y - plan_.firstRow_);
    const RowTerms& row = plan_.rows_[at];
    const DoublePlan& cheap = plan_.cheap_;
    const int32_t count = count_;
    if (plan_.interpolation_.enabled && plan_.interpolation_.cosPhi[at] > 0) {
        interpolateRow(int32_t(at));
        return {y, x0_, count, column_, row_};
    }
    if (cheap.enabled && !cheap.rows[at].exact) {
        const int32_t decided = plan_.rowStage_(cheap, cheap.rows[at], count, lanes_, column_, row_);
        cheapPixels_ += decided;
        if (decided == count) return {y, x0_, count, column_, row_};
        for (int32_t i = 0; i < count; ++i) {
            if (lanes_.ok[i]) continue;
            const SourcePixel p = mapWithTerms(setup, columns_[i], row);
            column_[i] = p.column;
            row_[i] = p.row;
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const SourcePixel p = mapWithTerms(setup, columns_[i], row);
            column_[i] = p.column;
            row_[i] = p.row;
        }
    }
    return {y, x0_, count_, column_, row_};
}

} // namespace gyrelle
