// The wide (AVX2) forms of the commonest taps give the sums the plain taps
// give, to float rounding: over pixels of every byte value, with weights of
// either sign, and reading no byte of the pixel past a row's last tap.
#include "projection/filters/FilterTaps.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Random phases of a ten-tap kernel and a blur change, as the matched taps
// take them, each array followed by a float that must not be read; and the
// grid's weight at row m, column n, in double.
struct Phases {
    float xw[11], xd1[11], xd2[11], yw[11], yd1[11], yd2[11];
    MatchedTaps10 taps;
    explicit Phases(std::mt19937& random)
    {
        std::uniform_real_distribution<float> weight(-0.3f, 0.6f);
        for (float* a : {xw, xd1, xd2, yw, yd1, yd2}) {
            for (int n = 0; n < 10; ++n) a[n] = weight(random);
            a[10] = 1e30f;
        }
        taps = {xw, xd1, xd2, yw, yd1, yd2, weight(random), weight(random), weight(random), weight(random)};
    }
    double weight(int m, int n) const
    {
        return double(taps.weight)
               * (double(yw[m]) * (xw[n] + double(taps.xx) * xd2[n]) + double(taps.yy) * yd2[m] * xw[n]
                  + double(taps.xy) * yd1[m] * xd1[n]);
    }
};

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
        const Phases p(random);
        double expected[4] = {};
        for (int m = 0; m < 10; ++m)
            for (int n = 0; n < 10; ++n)
                for (int c = 0; c < 3; ++c) expected[c] += p.weight(m, n) * pixels[size_t(m) * kStride + size_t(n) * 3 + size_t(c)];
        float sums[4] = {1, 2, 3, 0};
        matchedTaps10Avx2(pixels.data(), kStride, p.taps, sums);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(sums[c], (c < 3 ? expected[c] + c + 1 : 0.0), 5e-2) << trial << " " << c;
    }
}

// The one-channel float forms: sums of differences from a reference, over
// rows with floats past the taps that must not reach them.
void checkGrey(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-50.0f, 300.0f), weight(-0.3f, 0.6f);
    constexpr size_t kFloats = 24 + 8; // a row: the widest grid and more
    constexpr size_t kStride = kFloats * sizeof(float);
    for (int trial = 0; trial < 100; ++trial) {
        std::vector<float> pixels(kFloats * 25);
        for (float& v : pixels) v = value(random);
        const float reference = value(random);
        auto at = [&](int m, int n) { return double(pixels[size_t(m) * kFloats + size_t(n)]) - reference; };
        const auto* line = reinterpret_cast<const uint8_t*>(pixels.data());

        const Phases p(random);
        double matched = 0, weights = 0;
        for (int m = 0; m < 10; ++m)
            for (int n = 0; n < 10; ++n) matched += p.weight(m, n) * at(m, n), weights += p.weight(m, n);
        float taken = 0;
        EXPECT_NEAR(matchedTaps10GreyAvx2(line, kStride, p.taps, reference, taken), matched, 2e-2) << trial;
        EXPECT_NEAR(taken, weights, 1e-4) << trial;

        float grid12[12][12], grid16[16][16];
        double sum12 = 0, sum16 = 0;
        for (int m = 0; m < 16; ++m)
            for (int n = 0; n < 16; ++n) {
                grid16[m][n] = weight(random);
                sum16 += grid16[m][n] * at(m, n);
                if (m < 12 && n < 12) {
                    grid12[m][n] = weight(random);
                    sum12 += grid12[m][n] * at(m, n);
                }
            }
        EXPECT_NEAR(gridTapsGreyAvx2<12>(line, kStride, grid12, reference), sum12, 5e-2) << trial;
        EXPECT_NEAR(gridTapsGreyAvx2<16>(line, kStride, grid16, reference), sum16, 5e-2) << trial;
        float grid24[24][24];
        double sum24 = 0;
        for (int m = 0; m < 24; ++m)
            for (int n = 0; n < 24; ++n) {
                grid24[m][n] = weight(random);
                sum24 += grid24[m][n] * at(m, n);
            }
        EXPECT_NEAR(gridTapsGreyAvx2<24>(line, kStride, grid24, reference), sum24, 1e-1) << trial;
    }
}

// The matched rows added into a wider grid, at an offset: every other float
// of the grid as it was.
void checkMatchedGrid(std::mt19937& random)
{
    std::uniform_real_distribution<float> start(-1.0f, 1.0f);
    for (int trial = 0; trial < 50; ++trial) {
        const Phases p(random);
        float grid[16][16];
        for (auto& row : grid)
            for (float& v : row) v = start(random);
        float before[16][16];
        std::copy(&grid[0][0], &grid[0][0] + 256, &before[0][0]);
        const int row = trial % 7, column = (trial * 3) % 7;
        addMatchedWeights10Avx2(p.taps, &grid[row][column], 16);
        for (int m = 0; m < 16; ++m)
            for (int n = 0; n < 16; ++n) {
                const bool inside = m >= row && m < row + 10 && n >= column && n < column + 10;
                const double expected = before[m][n] + (inside ? p.weight(m - row, n - column) : 0.0);
                EXPECT_NEAR(grid[m][n], expected, 1e-5) << trial << " " << m << " " << n;
            }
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
    checkGrid<24>(random);
    checkMatchedRows(random);
    checkGrey(random);
    checkMatchedGrid(random);
}

} // namespace
} // namespace gyrelle::taps
