#pragma once
// The one way the program runs work on several cores: a loop over numbered
// items shared out to a few threads. Every other part that wants more than one
// core goes through here, so the rule for failures below holds everywhere.
#include <cstdint>
#include <functional>

namespace gyrelle {

// One per core the system reports, at least 1.
unsigned coreCount();

// Runs work(item, worker) once for every item 0 … count − 1 and returns when
// all have ended. Items are handed out in increasing order to whichever worker
// is free. Worker 0 is the calling thread; workers 1 … threads − 1 are threads
// started here and joined before the return (fewer when the system has none to
// give, or when there are fewer items), so a caller may keep one scratch per
// worker index below `threads`.
//
// Failures: an item that throws stops the hand-out of later items; items
// already handed out run to their end. Then the exception of the lowest item
// that threw is rethrown. As the items are handed out in order, every item
// before that one has run, so this is the failure a plain loop over the items
// would have stopped at.
void parallelFor(int64_t count, unsigned threads, const std::function<void(int64_t item, unsigned worker)>& work);

} // namespace gyrelle
