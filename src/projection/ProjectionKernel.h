#pragma once
// The projection's pixel loop: every output pixel of columns 0 … W − 1 and
// rows 0 … H − 1 takes the texture pixel MapToSource gives it, columns outer.
//
// Results and failures are always those of the plain column-major loop. The
// loop runs on both cores and through the cheap angle evaluation only where
// that provably changes nothing (see ProjectionKernel.cpp); anywhere else it
// is the plain loop itself.
#include "platform/Picture.h"
#include "projection/MappingSetup.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace gyrelle {

// Told the share of columns begun, in whole percent, as the columns are taken;
// called only from the calling thread, with each new value once, in column order.
using ProgressReport = std::function<void(int64_t percent)>;

// What the loop did, for tests and benchmarks that want to see it.
struct ProjectionStats {
    std::atomic<int64_t> fastPixels{0}; // pixels decided by the double-precision angles
};

struct ProjectionOptions {
    unsigned threads = 0;              // 0: one per core on images of some size
    bool fastAngles = true;            // double-precision angles with an exact fallback near a boundary
    ProjectionStats* stats = nullptr;  // optional
};

// Round((x × 100) / W) in extended, halves to even.
int64_t ProgressPercent(int32_t x, int32_t width);

// The pixels, with the progress told per column. The mapping
// of a pixel comes before its bitmap access, so a picture without a bitmap
// fails at the first pixel, after that pixel's own mapping faults (if any).
void ProjectPixels(const MappingSetup& setup, const Picture& texture, Picture& output,
                   const ProgressReport& progress, const ProjectionOptions& options = {});

} // namespace gyrelle
