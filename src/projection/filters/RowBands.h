#pragma once
// The one place the filtered projection starts threads: output rows in small
// bands, taken in turn by the calling thread and its helpers. Each band owns
// its rows of the output; nothing shared is written.
#include <cstdint>
#include <functional>

namespace gyrelle {

// Runs work(y0, y1) over bands covering rows 0 … rows − 1, on `threads`
// threads (0: one per core), the calling thread among them. The calling
// thread alone calls rowsDone(n) as the finished rows grow (in increasing
// order, ending with rows). A failure in any band (only memory can fail)
// is thrown here once all threads have stopped.
void ForEachRowBand(int32_t rows, unsigned threads, const std::function<void(int32_t, int32_t)>& work,
                    const std::function<void(int32_t)>& rowsDone);

} // namespace gyrelle
