#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace gyrelle {

unsigned coreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

void parallelFor(int64_t count, unsigned threads, const std::function<void(int64_t item, unsigned worker)>& work)
{
    if (count <= 0) return;
    threads = unsigned(std::clamp<int64_t>(threads, 1, count));

    std::atomic<int64_t> next{0};
    std::atomic<int64_t> end{count}; // lowered to just past a failed item
    std::mutex failureLock;
    int64_t failedItem = count;
    std::exception_ptr failure;

    auto run = [&](unsigned worker) {
        for (;;) {
            const int64_t item = next.fetch_add(1, std::memory_order_relaxed);
            if (item >= end.load(std::memory_order_relaxed)) return;
            try {
                work(item, worker);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (item < failedItem) {
                    failedItem = item;
                    failure = std::current_exception();
                    end.store(item + 1, std::memory_order_relaxed);
                }
                return;
            }
        }
    };

    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned worker = 1; worker < threads; ++worker) {
        try {
            helpers.emplace_back(run, worker);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the ones running share the items
        }
    }
    run(0);
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace gyrelle
