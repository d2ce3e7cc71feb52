#include "platform/BandPipeline.h"

#include "platform/ParallelFor.h"

#include <condition_variable>
#include <mutex>

namespace gyrelle {

void RunBandPipeline(int64_t count, int slots, const std::function<void(int64_t band, int slot)>& make,
                     const std::function<void(int64_t band, int slot)>& take)
{
    if (count <= 0) return;
    if (slots < 1) slots = 1;
    std::mutex lock; // guards made, taken and failed
    std::condition_variable changed;
    int64_t made = 0, taken = 0;
    bool failed = false;
    // Held by whoever takes bands, so that they are taken one at a time.
    std::mutex taking;

    // Takes every band made and not yet taken, in order; `taking` held.
    auto takeReady = [&] {
        for (;;) {
            int64_t band;
            {
                const std::lock_guard<std::mutex> hold(lock);
                if (failed || taken >= made) return;
                band = taken;
            }
            take(band, int(band % slots));
            {
                const std::lock_guard<std::mutex> hold(lock);
                ++taken;
            }
            changed.notify_all();
        }
    };
    auto stopBoth = [&] {
        {
            const std::lock_guard<std::mutex> hold(lock);
            failed = true;
        }
        changed.notify_all();
    };

    // The maker is item 0: on a single thread it runs first and takes bands
    // itself whenever its slots are full, and the taker then takes the rest.
    parallelFor(2, 2, [&](int64_t item, unsigned) {
        try {
            if (item == 0) {
                for (int64_t band = 0; band < count; ++band) {
                    for (;;) {
                        std::unique_lock<std::mutex> hold(lock);
                        if (failed) return;
                        if (band - taken < slots) break;
                        hold.unlock();
                        // Slots full: take bands here unless the taker is at it.
                        std::unique_lock<std::mutex> mine(taking, std::try_to_lock);
                        if (mine.owns_lock()) {
                            takeReady();
                            continue;
                        }
                        hold.lock();
                        changed.wait(hold, [&] { return failed || band - taken < slots; });
                    }
                    make(band, int(band % slots));
                    {
                        const std::lock_guard<std::mutex> hold(lock);
                        ++made;
                    }
                    changed.notify_all();
                }
                return;
            }
            for (;;) {
                {
                    std::unique_lock<std::mutex> hold(lock);
                    changed.wait(hold, [&] { return failed || taken < made || taken == count; });
                    if (failed || taken == count) return;
                }
                const std::lock_guard<std::mutex> mine(taking);
                takeReady();
            }
        } catch (...) {
            stopBoth();
            throw;
        }
    });
}

} // namespace gyrelle
