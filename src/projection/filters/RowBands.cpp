/*
 * Shares rows among the calling thread and temporary helpers through one atomic band counter, so a
 * thread that draws cheap bands simply takes more. Once a failure is flagged no thread takes
 * another band, though bands under way finish. Helpers are joined before anything is rethrown,
 * since they use this call's locals by reference.
 */
#include "projection/filters/RowBands.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace gyrelle {

void ForEachRowBand(int32_t rows, unsigned threads, const std::function<void(int32_t, int32_t)>& work,
                    const std::function<void(int32_t)>& rowsDone)
{
    // Small bands even out rows of unequal cost (the area filter's footprints
    // grow near a texture pole) and keep the progress moving.
    constexpr int32_t kBand = 16;
    // Rounds up to keep a short last band: 40 rows give 3 bands, the last covering rows 32 to 39.
    const int32_t bands = (std::max(rows, 0) + kBand - 1) / kBand;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::max(1u, std::min<unsigned>(threads, unsigned(std::max(bands, 1))));

    std::atomic<int32_t> next{0}, done{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> failures(threads);
    auto run = [&](unsigned t) {
        try {
            for (;;) {
                if (failed.load(std::memory_order_relaxed)) return;
                const int32_t b = next.fetch_add(1, std::memory_order_relaxed);
                if (b >= bands) return;
                const int32_t y0 = b * kBand, y1 = std::min(rows, y0 + kBand);
                work(y0, y1);
                // fetch_add returns the count before this band, so its own rows are added again to
                // include them.
                const int32_t now = done.fetch_add(y1 - y0, std::memory_order_acq_rel) + (y1 - y0);
                if (t == 0 && rowsDone) rowsDone(now);
            }
        } catch (...) {
            failures[t] = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(run, t);
    run(0);
    for (std::thread& h : helpers) h.join();
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
    if (rowsDone) rowsDone(std::max(rows, 0));
}

} // namespace gyrelle
