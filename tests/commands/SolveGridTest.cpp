// Which direction a position stands for. On the centre grid the angles solve
// prints are the rotation the filters apply: positions worked out by hand from
// known directions, and carried onto the texture by the filters' own mapping,
// give back the very angles at residual 0, at widths of every kind. The
// corner grid keeps the numbers of the exact mapping's geometry.
#include "commands/SolveCommand.h"
#include "projection/AngleInputs.h"
#include "projection/MappingSetup.h"
#include "projection/filters/SamplingMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace gyrelle::test {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

// Longitude and latitude in degrees.
struct Sky {
    long double longitude, latitude;
};

// Five directions well apart, one near each pole.
const Sky kDirections[] = {{84.6766L, -69.1006L}, {10.6847L, 41.2690L}, {101.2872L, -16.7161L},
                           {37.9546L, 89.2641L},  {266.4168L, -29.0078L}};

// Where a reference image W wide and W div 2 rows high, its columns running
// west with the hour angle from 0 and its rows from the north pole, shows a
// direction: worked out from the unit vector.
PixelPoint referencePixel(int32_t width, const Sky& s)
{
    const long double degree = kPi / 180;
    const long double x = cosl(s.latitude * degree) * cosl(s.longitude * degree);
    const long double y = cosl(s.latitude * degree) * sinl(s.longitude * degree);
    const long double z = sinl(s.latitude * degree);
    long double turns = -atan2l(y, x) / (2 * kPi);
    if (turns < 0)
        turns += 1;
    return {turns * width, acosl(z) / kPi * (width / 2)};
}

TEST(SolveGrid, CentreGridGivesTheFiltersRotationBackAtEveryWidth)
{
    struct Angles {
        const char* latitude;
        const char* longitude;
        const char* scroll;
    };
    const Angles angles[] = {{"27.128250", "122.931920", "347.140520"},
                             {"-40.500000", "10.250000", "200.125000"},
                             {"63.200000", "300.250000", "5.000000"}};
    for (const int32_t width : {360, 1001, 1002, 4096, 16384})
        for (const Angles& a : angles) {
            const std::string what = std::to_string(width) + " " + a.latitude;
            const MappingSetup setup = MappingSetup::from(
                mappingGeometry(width), projectionAngleInputs(width, std::stod(a.latitude), std::stod(a.longitude),
                                                        std::stold(a.scroll)));
            const SkyGrid grid{width, width / 2};
            const SamplingMap filters(setup, grid, grid);
            SolveRequest request;
            request.width = width;
            for (const Sky& s : kDirections) {
                const PixelPoint reference = referencePixel(width, s);
                const TexturePoint texture = filters.map(double(reference.x), double(reference.y));
                request.objects.push_back({"", "", {texture.x, texture.y}, reference, {}});
            }
            const SolveAnswer answer = SolveAngles(request);
            EXPECT_EQ(answer.latitude, a.latitude) << what;
            EXPECT_EQ(answer.longitude, a.longitude) << what;
            EXPECT_EQ(answer.scroll, a.scroll) << what;
            for (const long double residual : answer.residuals)
                EXPECT_LT(residual, 1e-6L) << what;
        }
}

// The window's start objects: the corner grid gives the numbers solve gave
// before the centre grid was its default; the centre grid reads them as the
// stars they are, twenty times closer.
TEST(SolveGrid, CornerGridKeepsTheExactMappingsNumbers)
{
    SolveRequest request;
    request.width = 4096;
    request.objects = {ReadSolveObject("1", "1", {"2964", "1384", "1085", "1810"}, {}),
                       ReadSolveObject("2", "2", {"669", "1269", "1926", "554"}, {})};
    request.grid = ReferenceGrid::PixelCorner;
    const SolveAnswer corner = SolveAngles(request);
    EXPECT_EQ(corner.latitude + " " + corner.longitude + " " + corner.scroll + " " + corner.rms,
              "27.092537 122.928014 347.080227 0.105185");

    request.grid = ReferenceGrid::PixelCentre;
    const SolveAnswer centre = SolveAngles(request);
    EXPECT_EQ(centre.latitude + " " + centre.longitude + " " + centre.scroll + " " + centre.rms,
              "27.129918 122.884539 347.183972 0.004809");
}

// Each grid's point of a direction is the point that direction came from, on
// both images, at widths of every remainder by 4.
TEST(SolveGrid, PointsOfDirectionsInvertTheDirections)
{
    const PixelPoint points[] = {{0.25L, 0.75L}, {10.5L, 3.5L}, {200.125L, 100.5L}, {359.75L, 178.25L}};
    for (const int32_t width : {360, 361, 362, 363})
        for (const ReferenceGrid grid : {ReferenceGrid::PixelCentre, ReferenceGrid::PixelCorner}) {
            const SkySize size = skySize(width, grid);
            for (const PixelPoint& p : points) {
                const PixelPoint reference = referencePointOf(size, referenceDirection(size, p));
                // The corner grid's columns run from 1/2 to W + 1/2.
                EXPECT_NEAR(double(remainderl(reference.x - p.x, width)), 0, 1e-9) << width;
                EXPECT_NEAR(double(reference.y), double(p.y), 1e-9) << width;
                // The exact mapping turns the texture once in 2H columns, one
                // less than W when W is odd.
                const int32_t turn = grid == ReferenceGrid::PixelCorner ? 2 * size.height : width;
                const PixelPoint texture = texturePointOf(size, textureDirection(size, p));
                EXPECT_NEAR(double(remainderl(texture.x - p.x, turn)), 0, 1e-9) << width;
                EXPECT_NEAR(double(texture.y), double(p.y), 1e-9) << width;
            }
        }
}

} // namespace
} // namespace gyrelle::test
