#pragma once
// Codec work spread over the cores: tasks 0 … count − 1 taken in turn by up
// to `threads` workers (the calling thread is worker 0); a task is told the
// worker running it, so that each worker may keep state of its own. The first exception
// thrown by a task is raised again once all threads have stopped; the tasks
// not yet started are then skipped.
#include <cstddef>
#include <functional>

namespace gyrelle::imagefiles {

unsigned codecThreads(); // one per core

void runTasks(size_t count, unsigned threads, const std::function<void(size_t task, unsigned worker)>& task);

} // namespace gyrelle::imagefiles
