// The mapping before its truncations: at whole pixels, truncating and wrapping
// its two values gives MapToSource's pixel, over many pixels and angles.
#include "MappingTestSupport.h"
#include "projection/UntruncatedMapping.h"

#include <gtest/gtest.h>

#include <random>

namespace gyrelle::test {
namespace {

SourcePixel truncated(const UntruncatedSource& s, int32_t width)
{
    return {wrapColumn(xm::Trunc(s.columnSum), width), static_cast<int32_t>(xm::Trunc(s.row))};
}

TEST(UntruncatedMapping, TruncatedAtWholePixelsItIsTheMapping)
{
    struct Angles {
        int32_t width;
        const char* lat;
        const char* lon;
        const char* scroll;
    };
    const Angles cases[] = {{4096, "27.1", "122.9", "347.1"}, {2048, "27.1", "122.9", "347.1"},
                            {4096, "27.1", "-10", "347.1"},   {1002, "-30", "0", "0"},
                            {4096, "90", "0", "0"},           {16384, "-63.25", "359.99", "0.01"}};
    std::mt19937_64 random(4096);
    for (const Angles& a : cases) {
        const MappingSetup setup = MappingSetup::from(
            mappingGeometry(a.width), angleInputsFrom(Form::Projection, a.width, a.lat, a.lon, a.scroll));
        std::uniform_int_distribution<int32_t> column(0, a.width - 1), row(0, a.width / 2 - 1);
        for (int i = 0; i < 2000; ++i) {
            const int32_t x = i < 4 ? (i % 2) * (a.width - 1) : column(random);
            const int32_t y = i < 4 ? (i / 2) * (a.width / 2 - 1) : row(random);
            EXPECT_EQ(truncated(untruncatedSource(setup, x, y), a.width), MapToSource(setup, x, y))
                << a.width << " " << a.lat << " " << a.lon << " " << a.scroll << " at " << x << " " << y;
        }
    }
}

// Between whole pixels it moves smoothly. With no tilt, half a pixel right
// and down takes the row value half a row down and the column sum half a
// column back, which the mirrored read turns into half a column right.
TEST(UntruncatedMapping, BetweenPixelsItMovesSmoothly)
{
    const MappingSetup setup =
        MappingSetup::from(mappingGeometry(4096), angleInputsFrom(Form::Projection, 4096, "90", "0", "0"));
    const UntruncatedSource at = untruncatedSource(setup, 1000, 700);
    const UntruncatedSource half = untruncatedSource(setup, 1000.5L, 700.5L);
    EXPECT_NEAR(double(half.columnSum - at.columnSum), -0.5, 1e-9);
    EXPECT_NEAR(double(half.row - at.row), 0.5, 1e-9);
}

} // namespace
} // namespace gyrelle::test
