// Warming a picture's pages while it is filled must leave the filled bytes
// exactly as written, and a failing fill must fail the call.
#include "platform/PageWarming.h"
#include "platform/PixelBuffer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace gyrelle {
namespace {

TEST(PageWarming, TheFillAloneDecidesTheBytes)
{
    // Large enough to be warmed, and not page-aligned at either end.
    const size_t size = (size_t(40) << 20) + 123;
    PixelBuffer buffer;
    buffer.allocateUninitialised(size + 7);
    uint8_t* const bytes = buffer.data() + 7;
    FillWhileWarmingPages(bytes, size, [&] {
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + (i >> 12));
    });
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], uint8_t(i * 31 + (i >> 12))) << i;
}

TEST(PageWarming, AFailingFillIsPassedOn)
{
    PixelBuffer buffer;
    buffer.allocateUninitialised(size_t(32) << 20);
    EXPECT_THROW(FillWhileWarmingPages(buffer.data(), buffer.size(), [] { throw std::runtime_error("cut file"); }),
                 std::runtime_error);
    // Small buffers are filled without a second core: the same contract.
    EXPECT_THROW(FillWhileWarmingPages(buffer.data(), 4096, [] { throw std::runtime_error("cut file"); }),
                 std::runtime_error);
}

} // namespace
} // namespace gyrelle
