#include "platform/PageWarming.h"

#include "platform/ParallelFor.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace gyrelle {

namespace {

// Below this the faults cost less than starting a thread.
constexpr size_t kWorthWarming = size_t(16) << 20;
// Pages are faulted in steps of this many bytes, so that the warming can
// stop soon after the fill ends.
constexpr size_t kStep = size_t(4) << 20;

// Faults in the whole pages of [from, to) for writing, leaving their
// contents as they are. False where the system has no such request.
bool warm(uint8_t* from, uint8_t* to)
{
#ifdef MADV_POPULATE_WRITE
    return madvise(from, size_t(to - from), MADV_POPULATE_WRITE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

} // namespace

void FillWhileWarmingPages(uint8_t* bytes, size_t size, const std::function<void()>& fill)
{
    if (size < kWorthWarming || coreCount() < 2) {
        fill();
        return;
    }
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uint8_t* const first = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1));
    uint8_t* const end = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(bytes) + size) & ~(page - 1));
    std::atomic<bool> filled{false};
    parallelFor(2, 2, [&](int64_t item, unsigned) {
        if (item == 0) {
            // Whatever happens to the fill, the warming stops with it.
            struct Done {
                std::atomic<bool>& flag;
                ~Done() { flag.store(true, std::memory_order_relaxed); }
            } done{filled};
            fill();
            return;
        }
        for (uint8_t* p = first; p < end && !filled.load(std::memory_order_relaxed); p += kStep)
            if (!warm(p, std::min(end, p + kStep)))
                return;
    });
}

} // namespace gyrelle
