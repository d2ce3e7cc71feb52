#include "platform/BandPipeline.h"

#include "platform/ParallelFor.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace gyrelle {

void RunBandPipeline(int64_t count, int slots, const std::function<void(int64_t band, int slot)>& make,
                     const std::function<void(int64_t band, int slot)>& take)
{
    if (count <= 0) return;
    if (slots < 1) slots = 1;
    std::mutex lock; // guards everything below
    std::condition_variable changed;
    int64_t claimed = 0;     // bands taken up by a maker, in order
    bool making = false;     // a band is being made: one at a time, so in order
    int64_t taken = 0;
    std::vector<int64_t> madeInSlot(size_t(slots), -1); // the band a slot holds, once made
    bool failed = false;
    std::exception_ptr makerFailure, takerFailure;

    auto stopBoth = [&](std::exception_ptr& failure) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            failed = true;
            if (!failure) failure = std::current_exception();
        }
        changed.notify_all();
    };
    // Makes the band just claimed (`making` set), then frees the maker's turn.
    auto makeClaimed = [&](int64_t band) {
        const int slot = int(band % slots);
        make(band, slot);
        {
            const std::lock_guard<std::mutex> hold(lock);
            madeInSlot[size_t(slot)] = band;
            making = false;
        }
        changed.notify_all();
    };

    // A helper: makes the next band once its slot is free, ahead of the taker.
    auto makeAhead = [&] {
        try {
            for (;;) {
                int64_t band;
                {
                    std::unique_lock<std::mutex> hold(lock);
                    changed.wait(hold, [&] {
                        return failed || claimed == count || (claimed - taken < slots && !making);
                    });
                    if (failed || claimed == count) return;
                    band = claimed++;
                    making = true;
                }
                makeClaimed(band);
            }
        } catch (...) {
            stopBoth(makerFailure);
        }
    };

    // The calling thread: takes every band in order, making the one whose
    // turn has come when no helper has taken it up.
    auto takeAll = [&] {
        for (;;) {
            int64_t band;
            bool makeHere = false;
            {
                std::unique_lock<std::mutex> hold(lock);
                if (failed || taken == count) return;
                band = taken;
                changed.wait(hold, [&] {
                    return failed || madeInSlot[size_t(band % slots)] == band || (claimed == band && !making);
                });
                if (failed) return;
                if (madeInSlot[size_t(band % slots)] != band) {
                    ++claimed;
                    making = true;
                    makeHere = true;
                }
            }
            if (makeHere) {
                try {
                    makeClaimed(band);
                } catch (...) {
                    stopBoth(makerFailure);
                    return;
                }
            }
            try {
                take(band, int(band % slots));
            } catch (...) {
                stopBoth(takerFailure);
                return;
            }
            {
                const std::lock_guard<std::mutex> hold(lock);
                ++taken;
            }
            changed.notify_all();
        }
    };

    parallelFor(2, 2, [&](int64_t, unsigned worker) {
        if (worker == 0)
            takeAll();
        else
            makeAhead();
    });
    // Should a helper have run both items, the calling thread takes what is left.
    takeAll();
    if (makerFailure) std::rethrow_exception(makerFailure);
    if (takerFailure) std::rethrow_exception(takerFailure);
}

} // namespace gyrelle
