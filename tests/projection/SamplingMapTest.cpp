// The filters' mapping: the exact mapping's rotation without its truncation,
// and a footprint that is its true derivative.
#include "FilterSupport.h"

#include "projection/UntruncatedMapping.h"
#include "projection/filters/SamplingMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace gyrelle {
namespace {

using test::rotation;

// At an output pixel's top-left corner the continuous position is the value
// the exact mapping truncates: the column sum (H × lon′) / pi + C, read
// mirrored (texture x = W − sum, modulo W), and the row value Q − (H × lat′) / pi.
TEST(SamplingMap, AtPixelCornersGivesTheValuesTheExactMappingTruncates)
{
    struct Angles {
        int32_t width;
        double latitude, longitude, scroll;
    };
    const Angles cases[] = {{4096, 27.1, 122.9, 347.1}, {2048, 27.1, 122.9, 347.1}, {4096, 27.1, -10, 347.1},
                            {1000, -63.5, 200, 12}, {64, 90, 0, 0}, {4100, 5, 33.3, 181}};
    std::mt19937 random(7);
    for (const Angles& a : cases) {
        const MappingSetup setup = rotation(a.width, a.latitude, a.longitude, a.scroll);
        const int32_t h = a.width / 2;
        const SamplingMap mapping(setup, {a.width, h}, {a.width, h});
        for (int k = 0; k < 2000; ++k) {
            const int32_t x = int32_t(random() % uint32_t(a.width)), y = 1 + int32_t(random() % uint32_t(h - 1));
            const UntruncatedSource exact = untruncatedSource(setup, x, y);
            const double columnSum = double(exact.columnSum), rowValue = double(exact.row);
            const TexturePoint p = mapping.map(x, y);
            const double dx = std::remainder(p.x - (a.width - columnSum), double(a.width));
            ASSERT_NEAR(dx, 0, 1e-7) << a.width << " " << a.latitude << " " << a.longitude << " at " << x << "," << y;
            ASSERT_NEAR(p.y, rowValue, 1e-7) << a.width << " " << a.latitude << " at " << x << "," << y;
        }
    }
    // The worked examples, evaluated at their corners.
    const MappingSetup setup = rotation(4096, 27.1, 122.9, 347.1);
    const SamplingMap mapping(setup, {4096, 2048}, {4096, 2048});
    const struct {
        int32_t x, y, column, row;
    } examples[] = {{0, 0, 649, 715},       {0, 1, 649, 714},       {100, 200, 549, 532},
                    {1000, 500, 146, 884},  {2048, 1024, 953, 1708}, {3000, 1500, 2134, 1173},
                    {4095, 2047, 2697, 1331}, {1085, 1810, 2964, 1384}, {1926, 554, 669, 1269}};
    for (const auto& e : examples) {
        const TexturePoint p = mapping.map(e.x, e.y);
        EXPECT_EQ(int32_t(p.x), e.column) << e.x << "," << e.y;
        EXPECT_EQ(int32_t(p.y), e.row) << e.x << "," << e.y;
    }
}

// Without a turn, pixel centres land on pixel centres, on grids of any size:
// the shift of the exact mapping (a pixel's corner) is not inherited.
TEST(SamplingMap, NoTurnMapsCentresOntoCentres)
{
    const MappingSetup setup = rotation(64, 90, 0, 0);
    for (const SkyGrid output : {SkyGrid{64, 32}, SkyGrid{128, 64}, SkyGrid{16, 8}}) {
        const SamplingMap mapping(setup, {64, 32}, output);
        const double scale = 64.0 / output.width;
        for (int32_t y = 0; y < output.rows; ++y)
            for (int32_t x = 0; x < output.width; ++x) {
                const TexturePoint p = mapping.map(x + 0.5, y + 0.5);
                EXPECT_NEAR(p.x, (x + 0.5) * scale, 1e-9);
                EXPECT_NEAR(p.y, (y + 0.5) * scale, 1e-9);
            }
    }
    // A quarter turn of longitude moves every centre by a quarter of the columns.
    const SamplingMap turned(rotation(64, 90, 90, 0), {64, 32}, {64, 32});
    const TexturePoint p = turned.map(10.5, 7.5);
    EXPECT_NEAR(std::fmod(p.x - 10.5 + 64 + 16, 64.0), 0, 1e-9);
    EXPECT_NEAR(p.y, 7.5, 1e-9);
}

// The footprint is the Jacobian of the position: checked against central
// differences, away from the texture's poles and its wrap column.
TEST(SamplingMap, FootprintIsTheDerivativeOfThePosition)
{
    struct Case {
        double latitude, longitude, scroll;
        SkyGrid texture, output;
    };
    const Case cases[] = {{27.1, 122.9, 347.1, {4096, 2048}, {4096, 2048}},
                          {27.1, 122.9, 347.1, {4096, 2048}, {1024, 512}},
                          {-40, 10, 100, {1000, 700}, {3000, 1000}},
                          {90, 0, 0, {512, 256}, {512, 256}}};
    std::mt19937 random(3);
    for (const Case& c : cases) {
        const SamplingMap mapping(rotation(c.texture.width, c.latitude, c.longitude, c.scroll), c.texture,
                                        c.output);
        for (int k = 0; k < 500; ++k) {
            const double ox = std::uniform_real_distribution<double>(1, c.output.width - 1)(random);
            const double oy = std::uniform_real_distribution<double>(1, c.output.rows - 1)(random);
            const TexturePoint centre = mapping.map(ox, oy);
            if (centre.y < 0.05 * c.texture.rows || centre.y > 0.95 * c.texture.rows) continue;
            if (centre.x < 4 || centre.x > c.texture.width - 4) continue;
            const double h = 1e-3;
            const TexturePoint xp = mapping.map(ox + h, oy), xm = mapping.map(ox - h, oy);
            const TexturePoint yp = mapping.map(ox, oy + h), ym = mapping.map(ox, oy - h);
            const Footprint f = mapping.footprint(ox, oy);
            const double tolerance = 1e-5 * (1 + std::hypot(f.ax, f.bx));
            EXPECT_NEAR(f.ax, (xp.x - xm.x) / (2 * h), tolerance);
            EXPECT_NEAR(f.ay, (xp.y - xm.y) / (2 * h), tolerance);
            EXPECT_NEAR(f.bx, (yp.x - ym.x) / (2 * h), tolerance);
            EXPECT_NEAR(f.by, (yp.y - ym.y) / (2 * h), tolerance);
        }
    }
}

// The row loop (vector arc tangents) and the single-position evaluation
// agree, on every row of outputs of several sizes and turns, the poles and
// the wrap column included.
TEST(SamplingMap, RowsAgreeWithSinglePositions)
{
    const struct {
        double latitude, longitude, scroll;
        SkyGrid output;
    } cases[] = {{27.1, 122.9, 347.1, {1001, 500}}, {27.1, 122.9, 347.1, {4096, 2048}},
                 {-89.99, 10, 20, {2050, 1025}},  {63.5, -200, 12, {1024, 1500}}};
    for (const auto& c : cases) {
        const SamplingMap mapping(rotation(4096, c.latitude, c.longitude, c.scroll), {4096, 2048}, c.output);
        const int32_t width = c.output.width;
        std::vector<double> tx(static_cast<size_t>(width)), ty(static_cast<size_t>(width));
        std::vector<Footprint> f(static_cast<size_t>(width));
        for (int32_t y = 0; y < c.output.rows; ++y) {
            mapping.mapRow(y, tx.data(), ty.data(), f.data());
            for (int32_t x = 0; x < width; ++x) {
                const TexturePoint p = mapping.map(x + 0.5, y + 0.5);
                const double dx = std::fabs(tx[size_t(x)] - p.x);
                ASSERT_LT(std::min(dx, 4096 - dx), 1e-6) << width << " wide at " << x << "," << y;
                ASSERT_NEAR(ty[size_t(x)], p.y, 1e-6) << width << " wide at " << x << "," << y;
                ASSERT_GE(tx[size_t(x)], 0);
                ASSERT_LT(tx[size_t(x)], 4096);
                ASSERT_EQ(f[size_t(x)].ax, mapping.footprint(x + 0.5, y + 0.5).ax);
            }
        }
    }
}

} // namespace
} // namespace gyrelle
