#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace gyrelle {

unsigned coreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

namespace {

// What the helpers of one call run, and how the call knows they are done.
struct Call {
    const std::function<void(unsigned worker)>* run = nullptr;
    std::mutex lock;
    std::condition_variable finished;
    unsigned running = 0; // helpers still in the call
};

// A helper thread, kept from one call to the next: much of the work comes in
// short calls (a band of rows each, a hundred to an output), and a thread
// started for each of them costs more than a band of rows shared out gains.
struct Helper {
    std::thread thread;
    std::condition_variable wake;
    Call* call = nullptr; // set while it has work
    unsigned worker = 0;
};

class Helpers;
Helpers& helpers();

// The helpers that are not in a call. A call takes the idle ones it needs and
// starts more when there are too few, so calls made at the same time, or
// from inside another call's items, each get helpers of their own.
class Helpers {
public:
    Helpers()
    {
        // A child made by fork() has none of these threads: it starts with
        // no helpers (the parent's are left alone, never joined), and the
        // lock is held across the fork so that the child does not inherit
        // it held by a thread it does not have.
        ::pthread_atfork([] { helpers().lock_.lock(); }, [] { helpers().lock_.unlock(); },
                         [] {
                             Helpers& h = helpers();
                             for (std::unique_ptr<Helper>& helper : h.all_) (void)helper.release();
                             h.all_.clear();
                             h.idle_.clear();
                             h.lock_.unlock();
                         });
    }

    ~Helpers()
    {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
            for (const std::unique_ptr<Helper>& h : all_) h->wake.notify_one();
        }
        for (const std::unique_ptr<Helper>& h : all_)
            if (h->thread.joinable()) h->thread.join();
    }

    // Sets up to `count` helpers on `call` as workers 1 … n and returns n
    // (fewer when the system gives no more threads).
    unsigned start(Call& call, unsigned count)
    {
        std::lock_guard<std::mutex> hold(lock_);
        unsigned started = 0;
        while (started < count) {
            Helper* h = nullptr;
            if (!idle_.empty()) {
                h = idle_.back();
                idle_.pop_back();
            } else {
                // Helpers already set on the call run its items whatever
                // happens here, so nothing may leave by an exception.
                try {
                    all_.reserve(all_.size() + 1);
                    auto made = std::make_unique<Helper>();
                    made->thread = std::thread([this, helper = made.get()] { serve(*helper); });
                    h = made.get();
                    all_.push_back(std::move(made));
                } catch (...) {
                    break; // no more threads to be had: the ones running share the items
                }
            }
            ++started;
            {
                const std::lock_guard<std::mutex> count(call.lock);
                ++call.running;
            }
            h->call = &call;
            h->worker = started;
            h->wake.notify_one();
        }
        return started;
    }

private:
    void serve(Helper& me)
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            me.wake.wait(hold, [&] { return stopping_ || me.call != nullptr; });
            if (me.call == nullptr) return; // stopping, with no work left
            Call& call = *me.call;
            const unsigned worker = me.worker;
            hold.unlock();
            (*call.run)(worker);
            hold.lock();
            me.call = nullptr;
            idle_.push_back(&me);
            // Told under the call's lock, the last thing done with the call:
            // once it sees no helper running, the caller may return.
            const std::lock_guard<std::mutex> done(call.lock);
            if (--call.running == 0) call.finished.notify_all();
        }
    }

    std::mutex lock_;
    std::vector<std::unique_ptr<Helper>> all_;
    std::vector<Helper*> idle_;
    bool stopping_ = false;
};

Helpers& helpers()
{
    static Helpers pool;
    return pool;
}

} // namespace

void parallelFor(int64_t count, unsigned threads, const std::function<void(int64_t item, unsigned worker)>& work)
{
    if (count <= 0) return;
    threads = unsigned(std::clamp<int64_t>(threads, 1, count));

    std::atomic<int64_t> next{0};
    std::atomic<int64_t> end{count}; // lowered to just past a failed item
    std::mutex failureLock;
    int64_t failedItem = count;
    std::exception_ptr failure;

    const std::function<void(unsigned)> run = [&](unsigned worker) {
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

    Call call;
    call.run = &run;
    if (threads > 1) helpers().start(call, threads - 1);
    run(0);
    {
        std::unique_lock<std::mutex> hold(call.lock);
        call.finished.wait(hold, [&] { return call.running == 0; });
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace gyrelle
