// The loop every multi-core part of the program goes through: each item runs
// once, worker numbers stay below the threads asked for, and a failure is the
// one a plain loop over the items would have stopped at.
#include "platform/ParallelFor.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

using namespace gyrelle;

TEST(ParallelFor, RunsEveryItemOnceOnWorkersBelowTheThreadsAsked)
{
    struct Case {
        int64_t count;
        unsigned threads;
    } cases[] = {{0, 2}, {1, 4}, {5, 1}, {1000, 2}, {1000, 7}, {3, 0}};
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> runs(size_t(c.count));
        std::atomic<unsigned> highestWorker{0};
        parallelFor(c.count, c.threads, [&](int64_t item, unsigned worker) {
            ++runs[size_t(item)];
            unsigned seen = highestWorker.load();
            while (worker > seen && !highestWorker.compare_exchange_weak(seen, worker)) {
            }
        });
        for (int64_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[size_t(i)].load(), 1) << c.count << " items, item " << i;
        EXPECT_LT(highestWorker.load(), std::max(1u, c.threads)) << c.count << " items";
    }
}

// Items that fail late must not hide one that fails earlier, whichever thread
// gets there first; and every item before the reported one has run.
TEST(ParallelFor, TheLowestFailingItemIsReportedAndEveryItemBeforeItRan)
{
    for (unsigned threads : {1u, 2u, 4u}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> ran(200);
            try {
                parallelFor(200, threads, [&](int64_t item, unsigned) {
                    // The later failures come quickly; the first one only after some work.
                    if (item == 37) {
                        volatile double spin = 0;
                        for (int i = 0; i < 200000; ++i) spin = spin + i;
                    }
                    ran[size_t(item)] = 1;
                    if (item == 37 || item == 38 || item == 150) throw std::runtime_error(std::to_string(item));
                });
                FAIL() << "no failure reported";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "37") << threads << " threads";
            }
            for (int64_t i = 0; i < 37; ++i) ASSERT_EQ(ran[size_t(i)].load(), 1) << threads << " threads, item " << i;
        }
    }
}

// Once an item has failed, no later item is started on the calling thread
// alone: the plain loop would have stopped there.
TEST(ParallelFor, OneThreadStopsAtTheFirstFailure)
{
    int64_t last = -1;
    EXPECT_THROW(parallelFor(10, 1,
                             [&](int64_t item, unsigned) {
                                 last = item;
                                 if (item == 4) throw std::logic_error("four");
                             }),
                 std::logic_error);
    EXPECT_EQ(last, 4);
}

// The helper threads are kept from call to call, so calls made at the same
// time from several threads, and calls made from inside another call's items
// (a band pipeline whose maker and taker each share out their own work), must
// each get workers of their own: a worker number is never in two items of
// one call at once, whatever else runs.
TEST(ParallelFor, CallsAtTheSameTimeAndInsideOthersKeepTheirWorkersApart)
{
    std::atomic<int> faults{0};
    auto call = [&](int64_t items, unsigned threads) {
        std::vector<std::atomic<int>> busy(threads);
        std::vector<std::atomic<int>> runs(static_cast<size_t>(items));
        parallelFor(items, threads, [&](int64_t item, unsigned worker) {
            if (worker >= threads || busy[worker].exchange(1) != 0) ++faults;
            volatile int spin = 0;
            for (int i = 0; i < 2000; ++i) spin = spin + i;
            ++runs[size_t(item)];
            busy[worker] = 0;
        });
        for (const std::atomic<int>& r : runs)
            if (r.load() != 1) ++faults;
    };
    for (int round = 0; round < 50; ++round) {
        // Four callers at once, each item of each a call of its own.
        parallelFor(4, 4, [&](int64_t, unsigned) {
            std::vector<std::atomic<int>> busy(3);
            parallelFor(6, 3, [&](int64_t, unsigned worker) {
                if (busy[worker].exchange(1) != 0) ++faults;
                call(40, 1 + unsigned(worker % 3));
                busy[worker] = 0;
            });
        });
    }
    EXPECT_EQ(faults.load(), 0);
}

// A child made by fork() has none of its parent's helper threads: a loop it
// runs must start its own rather than wait for threads that are not there.
TEST(ParallelFor, AForkedChildRunsItsOwnLoops)
{
    std::atomic<int> warm{0};
    parallelFor(8, 3, [&](int64_t, unsigned) { ++warm; }); // the parent's helpers exist now
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20); // a hang ends the child, and the test fails below
        std::atomic<int> runs{0};
        parallelFor(100, 3, [&](int64_t, unsigned) { ++runs; });
        ::_exit(runs.load() == 100 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(warm.load(), 8);
}
