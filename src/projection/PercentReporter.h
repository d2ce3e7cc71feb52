#pragma once
// Progress in whole percent, told once per new value. Every long command
// reports this way (columns of the exact kernel, rows of the filtered and
// banded projections), so the captions of the window and the command line
// rise the same way whatever the route.
#include <cstdint>
#include <functional>

namespace gyrelle {

// Told each new percentage once, from the calling thread, never falling.
using ProgressReport = std::function<void(int64_t percent)>;

// Round((done × 100) / total) in extended, halves to even.
int64_t ProgressPercent(int32_t done, int32_t total);

class PercentReporter {
public:
    // `report` may be empty; a total below 1 reports nothing.
    PercentReporter(ProgressReport report, int32_t total) : report_(std::move(report)), total_(total) {}

    // `done` units of `total` are finished; `done` never falls between calls.
    //
    // The percentage never falls as `done` grows: done × 100 is exact, and
    // the division and Round are both monotone. So after a value it is known
    // up to which count the text stays the same (found by halving), and the
    // counts before that cost one comparison instead of an extended division
    // and a Round: on a texture of a few rows and millions of columns that
    // was a fifth of the kernel's work.
    void done(int32_t done)
    {
        if (done < nextChange_ || total_ < 1) return;
        const int64_t percent = ProgressPercent(done, total_);
        if (percent != last_) {
            last_ = percent;
            if (report_) report_(percent);
        }
        nextChange_ = firstChangeAfter(done, percent);
    }

private:
    // The first count after `done` whose percentage differs, or the total.
    int32_t firstChangeAfter(int32_t done, int64_t percent) const
    {
        int32_t low = done + 1, high = total_;
        while (low < high) {
            const int32_t middle = low + (high - low) / 2;
            if (ProgressPercent(middle, total_) != percent)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

    ProgressReport report_;
    int32_t total_;
    int64_t last_ = -1;      // nothing told yet: the first call always tells
    int32_t nextChange_ = 0; // counts before this one keep the value last told
};

} // namespace gyrelle
