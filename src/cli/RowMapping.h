#pragma once
// Where the pixels of one output row come from, row by row, for front ends
// that move the samples themselves (pictures at their own depth). A pixel's
// mapping fault does not stop the rows: it is kept, and the one the plain
// column-major loop would meet first is raised by raiseFirstFault() once the
// rows are done. Rows may be mapped on several threads at once.
#include "projection/MapToSource.h"
#include "projection/MappingTerms.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace gyrelle::cli {

class RowMapping {
public:
    explicit RowMapping(const MappingSetup& setup);

    // Pixels x = 0 … W − 1 of row y (< H). A pixel that faults, or that
    // comes after a known fault in column-major order, gets column −1.
    void mapRow(int32_t y, SourcePixel* out);

    // The fault of the first failing pixel in column-major order, if any.
    void raiseFirstFault() const;

private:
    const MappingSetup& setup_;
    std::vector<ColumnTerms> columns_;
    // Column-major index x × H + y of the first fault found so far, for
    // skipping the pixels that come after it.
    std::atomic<int64_t> firstFault_;
    std::exception_ptr fault_;
    mutable std::mutex faultLock_;
};

} // namespace gyrelle::cli
