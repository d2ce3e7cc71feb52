// The interpolating indexer: the bound its decisions rest on must hold at
// every pixel, and its integers must be the exact mapping's on whole images
// and random turns, the poles, the wrap column and the turned sky's poles
// included.
#include "ProjectionTestSupport.h"

#include "projection/AngleInputs.h"
#include "projection/InterpolatedIndex.h"
#include "projection/UntruncatedMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace gyrelle;
using namespace gyrelle::test;

namespace {

struct Angles {
    double latitude, longitude;
    long double scroll;
};

MappingSetup setupFor(int32_t width, const Angles& a)
{
    return MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, a.latitude, a.longitude, a.scroll));
}

std::string describe(int32_t width, const Angles& a)
{
    return std::to_string(width) + " wide, " + std::to_string(a.latitude) + " / " + std::to_string(a.longitude) + " / "
           + std::to_string(double(a.scroll));
}

struct Share {
    double interpolated, exact;
};

// The interpolating stage against the exact mapping on the whole image, both
// cores; returns the shares of the pixels decided by interpolation and left
// to the exact mapping.
Share expectSameAsExact(const MappingSetup& setup, const std::string& what)
{
    const int32_t width = setup.geometry.width;
    const Bitmap texture = numberedTexture(width, width / 2);
    const RunResult exact = kernelRun(setup, texture, texture, {2, IndexStage::Exact});
    ProjectionStats stats;
    const RunResult got = kernelRun(setup, texture, texture, {2, IndexStage::Interpolated, &stats});
    EXPECT_EQ(got.error, exact.error) << what;
    const std::vector<uint8_t> want = exact.output.toBytes(), have = got.output.toBytes();
    EXPECT_EQ(have.size(), want.size()) << what;
    if (have != want) {
        int shown = 0;
        for (int32_t y = 0; y < width / 2 && shown < 5; ++y)
            for (int32_t x = 0; x < width && shown < 5; ++x)
                if (got.output.pixel(x, y) != exact.output.pixel(x, y)) {
                    ++shown;
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ")";
                }
    }
    const double pixels = double(width) * (width / 2);
    return {double(stats.interpolatedPixels.load()) / pixels, 1 - double(stats.fastPixels.load()) / pixels};
}

} // namespace

// Whole images at widths that take each knot spacing, with the turns that
// stress the argument: the turned sky's pole inside the image, exact pole
// hits, a column offset far from 0 and below it (negative column values), no
// tilt at all, and odd widths (2H = W − 1, the turn is not a whole W).
TEST(InterpolatedIndex, AgreesWithTheExactMappingOnWholeImages)
{
    struct Case {
        const char* what;
        int32_t width;
        Angles angles;
        double interpolatedShare; // at least
    } cases[] = {
        {"default angles, knots 4 apart", 1024, {27.1, 122.9, 347.1L}, 0.95},
        {"default angles, knots 8 apart", 2400, {27.1, 122.9, 347.1L}, 0.97},
        {"odd width, no tilt", 1023, {90, 0, 0}, 0.95},
        {"odd width, tilted", 1501, {-41.3, 17.25, 3.5L}, 0.95},
        {"south pole row", 1002, {-30, 0, 0}, 0.95},
        {"exact pole hits", 1000, {9, 0, 0}, 0.95},
        {"negative longitude: column values below 0", 1024, {12.5, -200.75, 33}, 0.95},
        {"huge longitude: wide margins", 1001, {-100, 1e9, 180}, 0.9},
        {"equator tilt", 998, {0, -77.7, -0.0L}, 0.95},
        {"quarter turns", 1024, {45, 180, 90}, 0.95},
        // Nearly no turn: the rows land a few thousandths of a row from the
        // texture's, inside the bound, so those go on to the next stage.
        {"a hair from the pole", 1200, {89.999, 10, 20}, 0.5},
        {"large scroll: not interpolated", 1024, {27.1, 122.9, 1e5L}, 0.0},
    };
    for (const Case& c : cases) {
        const MappingSetup setup = setupFor(c.width, c.angles);
        const Share share = expectSameAsExact(setup, c.what);
        EXPECT_GE(share.interpolated, c.interpolatedShare) << c.what;
        RecordProperty(std::string("interpolated share, ") + c.what, std::to_string(share.interpolated));
    }
}

// Random widths and turns, a quarter of them within a thousandth of a degree
// of a pole: every pixel the exact mapping's.
TEST(InterpolatedIndex, AgreesWithTheExactMappingOnRandomTurns)
{
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> latitude(-90, 90), angle(-360, 360);
    for (int n = 0; n < 12; ++n) {
        const int32_t width = 600 + int32_t(random() % 1400);
        double lat = latitude(random);
        if (n % 4 == 0) lat = (n % 8 == 0 ? 90 : -90) - lat * 1e-5;
        const Angles angles{lat, angle(random), angle(random)};
        expectSameAsExact(setupFor(width, angles), describe(width, angles));
    }
}

// The bound itself, at every pixel of sampled rows, not only where it decides
// an integer: the interpolated value (formed here from the stage's knots, as
// the stage forms it) lies within the segment's bound of the exact mapping's
// value before truncation, in extended precision.
TEST(InterpolatedIndex, InterpolationStaysWithinItsBoundAtEveryPixel)
{
    const struct {
        int32_t width;
        Angles angles;
    } cases[] = {{1024, {27.1, 122.9, 347.1L}}, {2400, {-63.5, 200, 12}}, {8192, {27.1, 122.9, 347.1L}},
                 {1600, {89.99, 10, 20}},       {1000, {9, 0, 0}},        {4100, {5, 33.3, 181}}};
    for (const auto& c : cases) {
        const MappingSetup setup = setupFor(c.width, c.angles);
        const std::string what = describe(c.width, c.angles);
        const int32_t height = setup.geometry.height;
        std::vector<RowTerms> rows;
        for (int32_t y = 0; y < height; ++y) rows.push_back(rowTerms(setup.geometry.quarter, y));
        const DoublePlan cheap = DoublePlan::make(setup, rows);
        const InterpolationPlan plan = InterpolationPlan::make(setup, cheap, rows);
        ASSERT_TRUE(plan.enabled) << what;
        const int32_t spacing = plan.spacing;
        long double worst = 0; // the largest error over its bound
        int64_t checked = 0;
        for (int32_t x0 = 0; x0 < c.width; x0 += 64) {
            KnotColumns knots;
            const int32_t count = std::min(64, c.width - x0);
            knots.count = 2 * ((count + 2 * spacing - 1) / (2 * spacing)) + 1;
            for (int32_t j = 0; j < knots.count; ++j) {
                const ColumnTerms t = columnTerms(setup.geometry.step, setup.sigma, x0 + j * spacing);
                knots.cosLambda[j] = t.cosLambda;
                knots.sinLambda[j] = t.sinLambda;
                knots.sinCos[j] = double(setup.tilt.sinBeta) * t.cosLambda;
            }
            for (int32_t y = 1 + (x0 / 64) % 5; y < height; y += 5) {
                if (plan.cosPhi[size_t(y)] <= 0) continue;
                KnotBlock block;
                formKnots(cheap, cheap.rows.data(), knots, y, 1, block);
                for (int32_t s = 0; 2 * s * spacing < count; ++s) {
                    const int32_t j = 2 * s;
                    const SegmentBound bound =
                        segmentBound(plan, plan.cosPhi[size_t(y)], block.rho[j], block.rho[j + 1], block.rho[j + 2]);
                    if (bound.column < 0) continue;
                    double f0 = block.column[j], f1 = block.column[j + 1], f2 = block.column[j + 2];
                    const double turn = plan.turn;
                    if (f0 - f1 > turn / 2) f0 -= turn;
                    if (f1 - f0 > turn / 2) f0 += turn;
                    if (f2 - f1 > turn / 2) f2 -= turn;
                    if (f1 - f2 > turn / 2) f2 += turn;
                    const double* r = block.row + j;
                    for (int32_t i = 0; i < 2 * spacing && 2 * s * spacing + i < count; ++i) {
                        const int32_t x = x0 + 2 * s * spacing + i;
                        const double u = double(i) / spacing;
                        const long double column = f0 + u * ((f1 - f0) + (u - 1) * (((f2 - f1) - (f1 - f0)) / 2));
                        const long double row = r[0] + u * ((r[1] - r[0]) + (u - 1) * (((r[2] - r[1]) - (r[1] - r[0])) / 2));
                        const UntruncatedSource exact = untruncatedSource(setup, x, y);
                        // The column values are compared across the turn (2H in values).
                        long double dc = column - exact.columnSum;
                        dc -= roundl(dc / turn) * (long double)turn;
                        const long double dr = row - exact.row;
                        ASSERT_LE(fabsl(dc), bound.column) << what << " at " << x << ", " << y;
                        ASSERT_LE(fabsl(dr), bound.row) << what << " at " << x << ", " << y;
                        worst = std::max({worst, fabsl(dc) / bound.column, fabsl(dr) / bound.row});
                        ++checked;
                    }
                }
            }
        }
        EXPECT_GT(checked, int64_t(c.width) * height / 10) << what; // most segments are interpolated
        RecordProperty("largest error over bound, " + what, std::to_string(double(worst)));
    }
}

// Bands: each band's plan starts its knot blocks afresh, on rows that need
// not be a multiple of anything.
TEST(InterpolatedIndex, BandsGiveTheRowsOfTheWholeImage)
{
    const int32_t width = 1100;
    const MappingSetup setup = setupFor(width, {27.1, 122.9, 347.1L});
    const Bitmap texture = numberedTexture(width, width / 2);
    const RunResult whole = kernelRun(setup, texture, texture, {1, IndexStage::Exact});
    for (const int32_t bandRows : {1, 7, 64, 550}) {
        Bitmap band = Bitmap::filled(width, bandRows, 24, kWhite);
        ProjectBands(
            setup, texture, band, 3, 541,
            [&](int32_t firstRow, int32_t rowCount, const Bitmap& b) {
                for (int32_t r = 0; r < rowCount; ++r)
                    ASSERT_EQ(std::memcmp(b.row(r), whole.output.row(firstRow + r), size_t(width) * 3), 0)
                        << "bands of " << bandRows << ": row " << firstRow + r;
            },
            {2, IndexStage::Interpolated});
    }
}
