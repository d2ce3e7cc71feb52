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

// A grid of N × N taps over rows 3N + 16 bytes apart, one row more below
// (a grid's reads reach a little past a row's last tap, never past the
// texture): the sums of the plain form in double, to float rounding, and
// none of the bytes past the taps in them.
template <int N>
void checkGrid(std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> weight(-0.3f, 0.6f);
    constexpr size_t kStride = 3 * N + 16;
    for (int trial = 0; trial < 100; ++trial) {
        std::vector<uint8_t> pixels(kStride * (N + 1));
        for (uint8_t& b : pixels) b = uint8_t(byte(random));
        float grid[N][N];
        for (auto& row : grid)
            for (float& w : row) w = weight(random);
        double expected[4] = {};
        for (int m = 0; m < N; ++m)
            for (int n = 0; n < N; ++n)
                for (int c = 0; c < 3; ++c)
                    expected[c] += double(grid[m][n]) * pixels[size_t(m) * kStride + size_t(n) * 3 + size_t(c)];
        float sums[4] = {1, 2, 3, 0};
        gridTapsAvx2<N>(pixels.data(), kStride, grid, sums);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(sums[c], (c < 3 ? expected[c] + c + 1 : 0.0), 5e-2) << N << " " << trial << " " << c;
    }
}

// The matched kernel's rows made in registers: the grid addMatchedWeights
// would build from the same terms, summed plainly.
void checkMatchedRows(std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> weight(-0.3f, 0.6f);
    constexpr size_t kStride = 3 * 10 + 16;
    for (int trial = 0; trial < 100; ++trial) {
        std::vector<uint8_t> pixels(kStride * 11);
        for (uint8_t& b : pixels) b = uint8_t(byte(random));
        MatchedRows10 k;
        for (int n = 0; n < 12; ++n) {
            k.alongX[n] = n < 10 ? weight(random) : 0.0f;
            k.wx[n] = n < 10 ? weight(random) : 0.0f;
            k.d1x[n] = n < 10 ? weight(random) : 0.0f;
        }
        for (int m = 0; m < 10; ++m) k.along[m] = weight(random), k.down[m] = weight(random), k.cross[m] = weight(random);
        double expected[4] = {};
        for (int m = 0; m < 10; ++m)
            for (int n = 0; n < 10; ++n) {
                const double w = double(k.along[m]) * k.alongX[n] + double(k.down[m]) * k.wx[n] + double(k.cross[m]) * k.d1x[n];
                for (int c = 0; c < 3; ++c) expected[c] += w * pixels[size_t(m) * kStride + size_t(n) * 3 + size_t(c)];
            }
        float sums[4] = {1, 2, 3, 0};
        matchedTaps10Avx2(pixels.data(), kStride, k, sums);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(sums[c], (c < 3 ? expected[c] + c + 1 : 0.0), 5e-2) << trial << " " << c;
    }
}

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
        float wx[4], wy[4];
        for (int n = 0; n < 4; ++n) wx[n] = weight(random), wy[n] = weight(random);
        const float scale = weight(random);
        double expected[4] = {};
        for (int m = 0; m < 4; ++m)
            for (int n = 0; n < 4; ++n)
                for (int c = 0; c < 3; ++c)
                    expected[c] += double(scale) * wy[m] * wx[n] * pixels[size_t(m) * kStride + size_t(n) * 3 + size_t(c)];
        float sums[4] = {1, 2, 3, 0};
        bicubicTapsAvx2(pixels.data(), kStride, wx, wy, scale, sums);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(sums[c], (c < 3 ? expected[c] + c + 1 : 0.0), 1e-2) << trial << " " << c;
    }
    checkGrid<10>(random);
    checkGrid<12>(random);
    checkGrid<16>(random);
    checkMatchedRows(random);
}

} // namespace
} // namespace gyrelle::taps
