// The band pipeline: every band made once and taken once, in order, never
// more than `slots` ahead, and a failure on either side ends the run.
#include "platform/BandPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace gyrelle {
namespace {

TEST(BandPipeline, TakesEveryBandInOrderFromItsSlotNeverTooFarAhead)
{
    for (const int slots : {1, 3}) {
        for (const bool slowTaker : {false, true}) {
            SCOPED_TRACE(testing::Message() << slots << " slots, slow taker " << slowTaker);
            constexpr int64_t kBands = 40;
            std::vector<int64_t> inSlot(size_t(slots), -1); // the band each slot holds
            std::mutex lock;
            std::vector<int64_t> taken;
            std::atomic<int64_t> takenCount{0};
            bool overrun = false, wrongSlot = false;
            RunBandPipeline(
                kBands, slots,
                [&](int64_t band, int slot) {
                    if (band - takenCount.load() >= slots) overrun = true;
                    if (slot != int(band % slots)) wrongSlot = true;
                    inSlot[size_t(slot)] = band;
                    if (!slowTaker) std::this_thread::sleep_for(std::chrono::microseconds(200));
                },
                [&](int64_t band, int slot) {
                    if (slowTaker) std::this_thread::sleep_for(std::chrono::microseconds(200));
                    const std::lock_guard<std::mutex> hold(lock);
                    // The slot still holds this band: the maker did not refill it early.
                    if (inSlot[size_t(slot)] != band) wrongSlot = true;
                    taken.push_back(band);
                    takenCount.store(int64_t(taken.size()));
                });
            EXPECT_FALSE(overrun);
            EXPECT_FALSE(wrongSlot);
            ASSERT_EQ(taken.size(), size_t(kBands));
            for (int64_t b = 0; b < kBands; ++b) EXPECT_EQ(taken[size_t(b)], b);
        }
    }
}

TEST(BandPipeline, AFailureOnEitherSideEndsTheRunAndIsThrown)
{
    std::atomic<int64_t> made{0};
    EXPECT_THROW(RunBandPipeline(
                     1000, 2, [&](int64_t, int) { ++made; },
                     [](int64_t band, int) {
                         if (band == 3) throw std::runtime_error("disk full");
                     }),
                 std::runtime_error);
    EXPECT_LE(made.load(), 3 + 2 + 1); // the maker stopped within its slots of the failed band
    std::atomic<int64_t> takenCount{0};
    EXPECT_THROW(RunBandPipeline(
                     1000, 2,
                     [](int64_t band, int) {
                         if (band == 5) throw std::runtime_error("out of memory");
                     },
                     [&](int64_t, int) { ++takenCount; }),
                 std::runtime_error);
    EXPECT_LE(takenCount.load(), 5);
}

// What take tells (the progress the window shows in its caption) comes from
// the thread that called, whichever thread made the band; and the bands are
// made one at a time, in order, wherever they are made (a maker may keep one
// window of the texture from band to band).
TEST(BandPipeline, EveryBandIsTakenOnTheCallingThreadAndMadeInOrderOneAtATime)
{
    for (const int slots : {1, 3}) {
        for (const bool slowMaker : {false, true}) {
            SCOPED_TRACE(testing::Message() << slots << " slots, slow maker " << slowMaker);
            const std::thread::id caller = std::this_thread::get_id();
            std::atomic<int> elsewhere{0}, taken{0}, making{0}, overlaps{0};
            std::atomic<int64_t> lastMade{-1};
            bool outOfOrder = false;
            RunBandPipeline(
                60, slots,
                [&](int64_t band, int) {
                    if (making.fetch_add(1) != 0) ++overlaps;
                    if (lastMade.load() != band - 1) outOfOrder = true;
                    std::this_thread::sleep_for(std::chrono::microseconds(slowMaker ? 200 : 20));
                    lastMade.store(band);
                    making.fetch_sub(1);
                },
                [&](int64_t, int) {
                    if (std::this_thread::get_id() != caller) ++elsewhere;
                    if (!slowMaker) std::this_thread::sleep_for(std::chrono::microseconds(100));
                    ++taken;
                });
            EXPECT_EQ(taken.load(), 60);
            EXPECT_EQ(elsewhere.load(), 0);
            EXPECT_EQ(overlaps.load(), 0);
            EXPECT_FALSE(outOfOrder);
        }
    }
}

} // namespace
} // namespace gyrelle
