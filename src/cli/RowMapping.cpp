/*
 * Maps rows from column terms computed once and row terms computed once per call, while one fault
 * record, guarded by a lock, is shared by all rows.
 */
#include "cli/RowMapping.h"

#include "platform/Exceptions.h"

#include <limits>

namespace gyrelle::cli {

// The setup is kept by reference and must outlive this object.
RowMapping::RowMapping(const MappingSetup& setup)
    : setup_(setup), firstFault_(std::numeric_limits<int64_t>::max())
{
    columns_.reserve(size_t(setup.geometry.width));
    for (int32_t x = 0; x < setup.geometry.width; ++x)
        columns_.push_back(columnTerms(setup.geometry.step, setup.sigma, x));
}

void RowMapping::mapRow(int32_t y, SourcePixel* out)
{
    const int32_t width = setup_.geometry.width;
    const int64_t height = setup_.geometry.height;
    const RowTerms row = rowTerms(setup_.geometry.quarter, y);
    for (int32_t x = 0; x < width; ++x) {
        // With height 100, pixel (1, 90) has order 190 and (2, 5) has 205, so the first one's
        // fault wins although its row is lower down.
        const int64_t order = int64_t(x) * height + y;
        if (order > firstFault_.load(std::memory_order_relaxed)) {
            out[x] = {-1, -1};
            continue;
        }
        try {
            out[x] = mapWithTerms(setup_, columns_[size_t(x)], row);
        } catch (const Exception&) {
            out[x] = {-1, -1};
            const std::lock_guard<std::mutex> lock(faultLock_);
            // Checked again under the lock: another thread may have stored an earlier fault since
            // the test above.
            if (order < firstFault_.load(std::memory_order_relaxed)) {
                firstFault_.store(order, std::memory_order_relaxed);
                fault_ = std::current_exception();
            }
        }
    }
}

void RowMapping::raiseFirstFault() const
{
    const std::lock_guard<std::mutex> lock(faultLock_);
    if (fault_)
        std::rethrow_exception(fault_);
}

} // namespace gyrelle::cli
