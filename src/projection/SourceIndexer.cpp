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
    const bool vector = (stage == IndexStage::Avx2 || stage == IndexStage::Fastest) && cpuHasAvx2();
    rowStage_ = vector ? doubleRowAvx2 : doubleRowScalar;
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
}

SourceRow SourceIndexer::indexRow(int32_t y)
{
    const MappingSetup& setup = plan_.setup_;
    const size_t at = size_t(y - plan_.firstRow_);
    const RowTerms& row = plan_.rows_[at];
    const DoublePlan& cheap = plan_.cheap_;
    const int32_t count = count_;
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
