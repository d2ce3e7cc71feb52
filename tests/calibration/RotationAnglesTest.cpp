// The angles a rotation is printed as really are that rotation under the
// mapping: for random rotations, mapping a reference pixel with the angles
// (formed as "Project" forms them) lands, before its truncations, where the
// rotation sends the pixel's direction. The exact mapping evaluates a pixel
// at its corner, so these hold on the corner grid; the centre grid is held to
// the filters' mapping in tests/commands/SolveGridTest.cpp.
#include "SolveTestSupport.h"
#include "calibration/Rotation.h"
#include "projection/AngleInputs.h"
#include "projection/MappingSetup.h"
#include "projection/UntruncatedMapping.h"

#include <gtest/gtest.h>

#include <vector>

namespace gyrelle::test {
namespace {

// The largest distance in pixels between where the mapping and the rotation
// put the given reference pixels. Near a texture pole every column is nearly
// the same point, so there the column difference counts at its true length on
// the sphere; elsewhere it counts whole. A pixel that lands on a texture pole
// itself is left out: there the mapping's arcsine takes a z within 1e-16 of
// ±1, and its square root turns that last bit into some 1e-8 radians, with
// any angles.
long double largestMiss(const SkySize& size, const Rotation& rotation, const RotationAngles& angles,
                        const std::vector<std::pair<int32_t, int32_t>>& pixels)
{
    const MappingSetup setup = MappingSetup::from(
        mappingGeometry(size.width),
        projectionAngleInputs(size.width, double(angles.latitude), double(angles.longitude), angles.scroll));
    long double worst = 0;
    for (const auto& [x, y] : pixels) {
        const UntruncatedSource mapped = untruncatedSource(setup, x, y);
        const Direction sent = apply(rotation, referenceDirection(size, pixelCentre(x, y)));
        const PixelPoint expected = texturePointOf(size, sent);
        const long double columnMiss = fabsl(wrappedDifference(mapped.columnSum, size.width - expected.x, size.width));
        const long double cosLatitude = hypotl(sent.x, sent.y);
        if (cosLatitude < 1e-6L)
            continue;
        const long double column = cosLatitude < 1e-3L ? columnMiss * cosLatitude : columnMiss;
        worst = std::max({worst, column, fabsl(mapped.row - expected.y)});
    }
    return worst;
}

std::vector<std::pair<int32_t, int32_t>> samplePixels(const SkySize& size, std::mt19937_64& random)
{
    std::uniform_int_distribution<int32_t> column(0, size.width - 1), row(0, size.height - 1);
    std::vector<std::pair<int32_t, int32_t>> pixels = {
        {0, 0}, {size.width - 1, 0}, {0, size.height - 1}, {size.width / 2, size.quarter}, {size.width - 1, 1}};
    for (int i = 0; i < 60; ++i)
        pixels.push_back({column(random), row(random)});
    return pixels;
}

TEST(RotationAngles, MappingWithTheAnglesLandsWhereTheRotationSendsEveryPixel)
{
    std::mt19937_64 random(20261215);
    for (const int32_t width : {4096, 16384, 65536, 1002}) {
        const SkySize size = skySize(width, ReferenceGrid::PixelCorner);
        for (int trial = 0; trial < 150; ++trial) {
            const Rotation rotation = randomRotation(random);
            const RotationAngles angles = anglesOfRotation(size, rotation);
            EXPECT_LT(largestMiss(size, rotation, angles, samplePixels(size, random)), 1e-6L)
                << "W " << width << ", angles " << double(angles.latitude) << " " << double(angles.longitude) << " "
                << double(angles.scroll);
        }
    }
}

// At and a hair from the poles of the tilt, longitude and scroll blur into
// one turn; the angles must still give the rotation, not merely a close one.
TEST(RotationAngles, TiltsAtAndNearThePolesKeepTheRotation)
{
    std::mt19937_64 random(7);
    const SkySize size = skySize(16384, ReferenceGrid::PixelCorner);
    const long double tilts[] = {90, -90, 90 - 1e-9L, -90 + 1e-9L, 89.9999, -89.9999, 0};
    for (const long double tilt : tilts)
        for (const long double longitude : {0.0L, 123.456L, 359.9999999L})
            for (const long double scroll : {0.0L, 47.5L, 359.9999999L}) {
                const Rotation rotation = rotationOfAngles(size, {tilt, longitude, scroll});
                const RotationAngles angles = anglesOfRotation(size, rotation);
                EXPECT_LT(rotationDistance(rotationOfAngles(size, angles), rotation), 1e-15L) << double(tilt);
                EXPECT_LT(largestMiss(size, rotation, angles, samplePixels(size, random)), 1e-6L) << double(tilt);
                EXPECT_GE(angles.latitude, -90);
                EXPECT_LE(angles.latitude, 90);
                for (const long double turn : {angles.longitude, angles.scroll}) {
                    EXPECT_GE(turn, 0);
                    EXPECT_LT(turn, 360);
                }
                if (fabsl(tilt) == 90) {
                    EXPECT_EQ(angles.scroll, 0) << "the whole turn goes to the longitude at a pole";
                }
            }
}

// On both grids; at an odd width the grids turn the longitude differently.
TEST(RotationAngles, AnglesInRangeComeBackAsGiven)
{
    const RotationAngles cases[] = {{27.1L, 122.9L, 347.1L}, {-45, 0.5L, 180}, {0, 359.5L, 0.25L}, {89, 1, 2}};
    for (const int32_t width : {4096, 1001})
        for (const ReferenceGrid grid : {ReferenceGrid::PixelCentre, ReferenceGrid::PixelCorner}) {
            const SkySize size = skySize(width, grid);
            for (const RotationAngles& a : cases) {
                const RotationAngles back = anglesOfRotation(size, rotationOfAngles(size, a));
                EXPECT_NEAR(double(back.latitude), double(a.latitude), 1e-12) << width;
                EXPECT_NEAR(double(back.longitude), double(a.longitude), 1e-12) << width;
                EXPECT_NEAR(double(back.scroll), double(a.scroll), 1e-12) << width;
            }
        }
}

} // namespace
} // namespace gyrelle::test
