// The wide (AVX2) forms of the commonest taps give the sums the plain taps
// give, to float rounding: over pixels of every byte value, with weights of
// either sign, and reading no byte of the pixel past a row's last tap.
#include "projection/filters/FilterTaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace gyrelle::taps {
namespace {

TEST(WideTaps, SumAsThePlainTapsDo)
{
    if (!kTapsAvx2)
        GTEST_SKIP() << "no AVX2 here";
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> weight(-0.3f, 0.6f);
    // Rows of 7 pixels with a sentinel pixel after the taps, each row 24
    // bytes apart; the sentinel's bytes must not reach the sums.
    constexpr size_t kStride = 24;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> pixels(kStride * 6);
        for (uint8_t& b : pixels) b = uint8_t(byte(random));
        float grid[5][5];
        for (auto& row : grid)
            for (float& w : row) w = weight(random);
        float wx[4], wy[4];
        for (int n = 0; n < 4; ++n) wx[n] = weight(random), wy[n] = weight(random);
        const float scale = weight(random);

        double expectedGrid[4] = {}, expectedCubic[4] = {};
        for (int m = 0; m < 5; ++m)
            for (int n = 0; n < 5; ++n)
                for (int c = 0; c < 3; ++c) {
                    const double v = pixels[size_t(m) * kStride + size_t(n) * 3 + size_t(c)];
                    expectedGrid[c] += double(grid[m][n]) * v;
                    if (m < 4 && n < 4)
                        expectedCubic[c] += double(scale) * wy[m] * wx[n] * v;
                }
        float sumsGrid[4] = {1, 2, 3, 0}, sumsCubic[4] = {1, 2, 3, 0};
        gridTaps5Avx2(pixels.data(), kStride, grid, sumsGrid);
        bicubicTapsAvx2(pixels.data(), kStride, wx, wy, scale, sumsCubic);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(sumsGrid[c], (c < 3 ? expectedGrid[c] : 0.0) + (c < 3 ? c + 1 : 0), 1e-2) << trial << " " << c;
            EXPECT_NEAR(sumsCubic[c], (c < 3 ? expectedCubic[c] : 0.0) + (c < 3 ? c + 1 : 0), 1e-2) << trial << " " << c;
        }
    }
}

} // namespace
} // namespace gyrelle::taps
