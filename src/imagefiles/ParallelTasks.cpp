/*
 * Runs numbered tasks, in a plain loop for one thread, else on the caller and helper threads that
 * draw numbers from a shared atomic counter. The first exception caught there stops further draws
 * and is raised again in the caller once every helper has joined. Tasks already running are not
 * interrupted.
 */
#include "imagefiles/ParallelTasks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace gyrelle::imagefiles {

unsigned codecThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void runTasks(size_t count, unsigned threads, const std::function<void(size_t task, unsigned worker)>& task)
{
    // Never more threads than tasks: 8 threads for 3 tasks become 3.
    threads = unsigned(std::min<size_t>(std::max(1u, threads), count));
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i)
            task(i, 0);
        return;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&](unsigned worker) {
        try {
            for (size_t i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;)
                task(i, worker);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work, t);
        } catch (const std::exception&) {
            break; // fewer threads, the same work
        }
    }
    // The caller is worker 0, so the tasks get done even if no helper could start.
    work(0);
    for (std::thread& h : helpers)
        h.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace gyrelle::imagefiles
