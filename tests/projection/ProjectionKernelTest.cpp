// The projection loop's quick ways (both cores, double-precision angles) must
// leave exactly what the plain per-pixel loop leaves: every pixel, the
// captions, and the failure with what was written before it.
#include "ProjectionTestSupport.h"

#include "projection/EntryQuantities.h"
#include "projection/FastAngles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace gyrelle;
using namespace gyrelle::test;

namespace {

struct Angles {
    double latitude, longitude;
    long double scroll;
};

MappingSetup setupFor(int32_t width, const Angles& a)
{
    return mappingSetup(mappingGeometry(width), projectionEntry(width, a.latitude, a.longitude, a.scroll));
}

void expectSame(const RunResult& got, const RunResult& want, const std::string& what)
{
    EXPECT_EQ(got.error, want.error) << what;
    EXPECT_EQ(got.percents, want.percents) << what;
    const Bitmap& g = got.output;
    const Bitmap& w = want.output;
    ASSERT_EQ(g.toBytes().size(), w.toBytes().size()) << what;
    int wrong = 0;
    for (int32_t y = 0; y < w.height() && wrong < 5; ++y)
        for (int32_t x = 0; x < w.width() && wrong < 5; ++x)
            if (g.pixel(x, y) != w.pixel(x, y)) {
                ++wrong;
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") " << g.pixel(x, y) << " != " << w.pixel(x, y);
            }
}

} // namespace

// Small images through every way of running, against the plain loop, with the
// cases that fail part-way (the plain loop must then decide what is written).
TEST(ProjectionKernel, EveryWayOfRunningLeavesWhatThePlainLoopLeaves)
{
    struct Case {
        int32_t width, height;
        Angles angles;
    } cases[] = {
        {64, 32, {27.1, 122.9, 347.1L}},
        {37, 18, {90, 0, 0}},          // odd width, no tilt
        {66, 40, {-30, 0, 0}},         // south pole row, taller texture
        {66, 33, {-1e20, 0, 0}},       // fails at the south pole row of column 0
        {64, 32, {1e20, 0, 0}},        // fails at pixel (0, 0)
        {40, 20, {100, -1e15, 3.3L}},  // beyond 90, huge longitude
        {40, 20, {-135, 1e17, -1e4L}},
        {3, 2, {0, 0, 0}},             // W = 3 fails at (0, 0)
        {9, 4, {45, 30, 60}},
        // The column sum crosses 2^63 somewhere inside the image.
        {64, 32, {27.1, std::ldexp(1.0, 63) * 360 / 64 - 48 * 360.0 / 64, 0}},
    };
    for (const Case& c : cases) {
        const MappingSetup setup = setupFor(c.width, c.angles);
        const Bitmap texture = numberedTexture(c.width, c.height);
        const RunResult want = referenceRun(setup, texture, texture);
        const std::string what = "W " + std::to_string(c.width) + " lat " + std::to_string(c.angles.latitude);
        for (const ProjectionOptions& o : {ProjectionOptions{1, false}, ProjectionOptions{1, true},
                                           ProjectionOptions{2, false}, ProjectionOptions{2, true},
                                           ProjectionOptions{3, true}, ProjectionOptions{0, true}})
            expectSame(kernelRun(setup, texture, texture, o), want,
                       what + " threads " + std::to_string(o.threads) + (o.fastAngles ? " fast" : " exact"));
    }
}

// Full images large enough for the double-precision path to take nearly every
// pixel: it must agree with the exact mapping on every one of them.
TEST(ProjectionKernel, DoublePrecisionAnglesAgreeWithTheExactMappingOnEveryPixel)
{
    struct Case {
        int32_t width;
        Angles angles;
        double fastShare; // of the pixels, at least
    } cases[] = {
        {1024, {27.1, 122.9, 347.1L}, 0.99},
        {1023, {90, 0, 0}, 0.98},          // odd width, no tilt: many values near column edges
        {1002, {-30, 0, 0}, 0.99},         // south pole row
        {1000, {9, 0, 0}, 0.99},           // exact pole hits
        {1001, {-100, 1e9, 180}, 0.99},    // beyond 90, huge longitude
        {1001, {100, -1e12, 7}, 0.0},      // so huge that the margins would eat everything
        {998, {0, -77.7, -0.0L}, 0.99},    // equator tilt
        {1024, {45, 180, 90}, 0.99},
    };
    for (const Case& c : cases) {
        const MappingSetup setup = setupFor(c.width, c.angles);
        const Bitmap texture = numberedTexture(c.width, c.width / 2);
        ProjectionStats stats;
        const RunResult fast = kernelRun(setup, texture, texture, {2, true, &stats});
        const RunResult exact = kernelRun(setup, texture, texture, {2, false});
        const std::string what = "W " + std::to_string(c.width) + " lat " + std::to_string(c.angles.latitude);
        ASSERT_EQ(fast.error, "") << what;
        EXPECT_EQ(fast.output.toBytes(), exact.output.toBytes()) << what;
        // The cheap path did the work where it should.
        const double pixels = double(c.width) * (c.width / 2);
        EXPECT_GE(double(stats.fastPixels.load()), c.fastShare * pixels) << what;
    }
}

// The error bound the margins rest on, checked over arguments of every size
// and sign, against the extended arc tangent.
TEST(FastArcTan2, StaysWithinItsErrorBound)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> scale(-60, 60);
    long double worst = 0;
    auto check = [&](double y, double x) {
        const long double err = fabsl(fast::FastArcTan2(y, x) - atan2l(y, x));
        worst = std::max(worst, err);
        ASSERT_LT(err, fast::kAtanErrorBound) << y << " " << x;
        ASSERT_EQ(std::signbit(fast::FastArcTan2(y, x)), std::signbit(y));
    };
    for (int i = 0; i < 2000000; ++i) check(std::ldexp(unit(rng), scale(rng)), std::ldexp(unit(rng), scale(rng)));
    const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.41421356237309503, 0.414213562373095, 2.414213562373095, 1e-300, -1e-300, 1e300};
    for (double y : edges)
        for (double x : edges)
            if (x != 0 || y != 0) check(y, x);
    RecordProperty("worst", std::to_string(double(worst)));
}

// Texture and output of other sizes than W × W div 2, on the cheap path: reads
// outside the texture give black, writes outside the output are dropped, and
// an output of another depth goes through the general pixel move.
TEST(ProjectionKernel, TextureAndOutputOfOtherSizesOnTheCheapPath)
{
    const MappingSetup setup = setupFor(256, {27.1, 122.9, 347.1L});
    const Bitmap texture = numberedTexture(200, 90);
    struct Case {
        const char* what;
        Bitmap output;
    } cases[] = {
        {"narrower and lower output", numberedTexture(150, 100)},
        {"output wider and taller than W x H", numberedTexture(300, 140)},
        {"output narrower than the first block", numberedTexture(40, 128)},
        {"8-bit output", Bitmap::filled(256, 128, 8, kWhite)},
    };
    for (const Case& c : cases) {
        const RunResult want = referenceRun(setup, texture, c.output);
        for (unsigned threads : {1u, 2u}) {
            ProjectionStats stats;
            const RunResult got = kernelRun(setup, texture, c.output, {threads, true, &stats});
            expectSame(got, want, std::string(c.what) + " threads " + std::to_string(threads));
            EXPECT_GT(stats.fastPixels.load(), 0) << c.what;
        }
    }
}
