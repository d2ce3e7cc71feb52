#pragma once
// The second stage of the projection loop: output row segments written from
// their source positions. Nearest sampling copies the source pixel itself; a
// filter is another RowSampler.
//
// One sampler per thread. The loop hands it rows of a run of columns and calls
// finish() at the end of the run (and before a fault leaves the loop); a
// sampler may hold rows back until then.
#include "platform/PixelCopier.h"
#include "projection/SourceRow.h"

#include <cstdint>
#include <memory>

namespace gyrelle {

class RowSampler {
public:
    virtual ~RowSampler() = default;
    // Writes output pixels (row.x0 + i, row.y), or holds them back until finish().
    virtual void writeRow(const SourceRow& row) = 0;
    // Every row handed in so far is in the target once this returns.
    virtual void finish() = 0;
};

// The source pixel's own colour, stored as the target's format holds it. The
// target's row y − firstRow takes output row y, so that a band of rows can
// live in a bitmap of its own.
class NearestSampler final : public RowSampler {
public:
    explicit NearestSampler(const PixelCopier& copier, int32_t firstRow = 0)
        : copier_(copier), firstRow_(firstRow)
    {
    }

    void writeRow(const SourceRow& row) override
    {
        copier_.copyRow({row.y - firstRow_, row.x0, row.count, row.column, row.row}, state_);
    }

    void finish() override { copier_.flush(state_); }

private:
    const PixelCopier& copier_;
    int32_t firstRow_;
    PixelCopier::RowState state_;
};

} // namespace gyrelle
