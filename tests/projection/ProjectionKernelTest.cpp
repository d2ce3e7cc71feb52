// The projection loop's quick ways (both cores, double-precision angles) must
// leave exactly what the plain per-pixel loop leaves: every pixel, the
// captions, and the failure with what was written before it.
#include "ProjectionTestSupport.h"

#include "projection/AngleInputs.h"
#include "projection/DoublePrecisionIndex.h"
#include "projection/FastAngles.h"

#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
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
    return MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, a.latitude, a.longitude, a.scroll));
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

// Every way of running the loop, named for test output.
struct Way {
    unsigned threads;
    IndexStage index;
    std::string name() const
    {
        static const char* const stages[] = {"exact", "scalar double", "AVX2", "fastest", "interpolated"};
        return std::string(stages[int(index)]) + ", " + (threads == 0 ? "threads per core" : std::to_string(threads) + " threads");
    }
};

const Way kEveryWay[] = {
    {1, IndexStage::Exact}, {1, IndexStage::ScalarDouble}, {1, IndexStage::Avx2},
    {2, IndexStage::Exact}, {2, IndexStage::ScalarDouble}, {2, IndexStage::Avx2},
    {3, IndexStage::ScalarDouble}, {0, IndexStage::Fastest},
    {1, IndexStage::Interpolated}, {2, IndexStage::Interpolated},
};

} // namespace

// Small images through every way of running, against the plain loop, with the
// cases that fail part-way (the plain loop must then decide what is written),
// and outputs lower than H, whose missing rows are not mapped but whose faults
// must still be the first reported.
TEST(ProjectionKernel, EveryWayOfRunningLeavesWhatThePlainLoopLeaves)
{
    // The column sum crosses 2^63 somewhere inside the image.
    const double nearTwo63 = std::ldexp(1.0, 63) * 360 / 64 - 48 * 360.0 / 64;
    struct Case {
        const char* what;
        int32_t width, height; // of the texture, which is also the output
        Angles angles;
    } cases[] = {
        {"default angles", 64, 32, {27.1, 122.9, 347.1L}},
        {"odd width, no tilt", 37, 18, {90, 0, 0}},
        {"south pole row, taller texture", 66, 40, {-30, 0, 0}},
        {"fails at the south pole row of column 0", 66, 33, {-1e20, 0, 0}},
        {"fails at pixel (0, 0)", 64, 32, {1e20, 0, 0}},
        {"beyond 90, huge longitude", 40, 20, {100, -1e15, 3.3L}},
        {"beyond -90, huge longitude", 40, 20, {-135, 1e17, -1e4L}},
        {"W = 3 fails at (0, 0)", 3, 2, {0, 0, 0}},
        {"W = 9", 9, 4, {45, 30, 60}},
        {"column sum crosses 2^63 inside", 64, 32, {27.1, nearTwo63, 0}},
        // Lower outputs: the pixels that fail lie below the last row written.
        {"south pole fault below a 10-row output", 66, 10, {-1e20, 0, 0}},
        {"column sum fault below a 5-row output", 64, 5, {27.1, nearTwo63, 0}},
        {"north pole fault in a one-row output", 64, 1, {1e20, 0, 0}},
        {"north pole fault, output of no rows", 64, 0, {1e20, 0, 0}},
        {"W = 3, output of no rows", 3, 0, {0, 0, 0}},
        {"one-row output", 64, 1, {27.1, 122.9, 347.1L}},
        {"one-row output, tilt below the equator: row 0 is no pole row", 64, 1, {-27.1, 122.9, 347.1L}},
        {"output of no rows", 64, 0, {27.1, 122.9, 347.1L}},
    };
    for (const Case& c : cases) {
        const MappingSetup setup = setupFor(c.width, c.angles);
        const Bitmap texture = numberedTexture(c.width, c.height);
        const RunResult want = referenceRun(setup, texture, texture);
        for (const Way& way : kEveryWay)
            expectSame(kernelRun(setup, texture, texture, {way.threads, way.index}), want,
                       std::string(c.what) + ", " + way.name());
    }
}

// Full images large enough for the double-precision stages to take nearly
// every pixel: each must agree with the exact mapping on every one of them.
TEST(ProjectionKernel, DoublePrecisionStagesAgreeWithTheExactMappingOnWholeImages)
{
    struct Case {
        const char* what;
        int32_t width;
        Angles angles;
        double fastShare; // of the pixels, at least
    } cases[] = {
        {"default angles", 1024, {27.1, 122.9, 347.1L}, 0.99},
        {"odd width, no tilt: many values near column edges", 1023, {90, 0, 0}, 0.98},
        {"south pole row", 1002, {-30, 0, 0}, 0.99},
        {"exact pole hits", 1000, {9, 0, 0}, 0.99},
        {"beyond 90, huge longitude", 1001, {-100, 1e9, 180}, 0.99},
        {"so huge that the margins would eat everything", 1001, {100, -1e12, 7}, 0.0},
        {"equator tilt", 998, {0, -77.7, -0.0L}, 0.99},
        {"quarter turns", 1024, {45, 180, 90}, 0.99},
    };
    std::vector<IndexStage> stages{IndexStage::ScalarDouble};
    if (cpuHasAvx2()) stages.insert(stages.end(), {IndexStage::Avx2, IndexStage::Interpolated});
    for (const Case& c : cases) {
        const MappingSetup setup = setupFor(c.width, c.angles);
        const Bitmap texture = numberedTexture(c.width, c.width / 2);
        const RunResult exact = kernelRun(setup, texture, texture, {2, IndexStage::Exact});
        ASSERT_EQ(exact.error, "") << c.what;
        for (IndexStage stage : stages) {
            const std::string what = std::string(c.what) + (stage == IndexStage::Avx2 ? ", AVX2" : stage == IndexStage::Interpolated ? ", interpolated" : ", scalar");
            ProjectionStats stats;
            const RunResult fast = kernelRun(setup, texture, texture, {2, stage, &stats});
            ASSERT_EQ(fast.error, "") << what;
            EXPECT_EQ(fast.output.toBytes(), exact.output.toBytes()) << what;
            // The cheap stage did the work where it should.
            const double pixels = double(c.width) * (c.width / 2);
            EXPECT_GE(double(stats.fastPixels.load()), c.fastShare * pixels) << what;
        }
    }
}

// Random turns, widths and tilts close to the sky's poles (where the cheap
// stage's argument needs the most care): the cheap stages still agree with
// the exact mapping pixel for pixel.
TEST(ProjectionKernel, DoublePrecisionStagesAgreeWithTheExactMappingOnRandomTurns)
{
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> latitude(-90, 90), angle(-360, 360);
    std::vector<IndexStage> stages{IndexStage::ScalarDouble};
    if (cpuHasAvx2()) stages.insert(stages.end(), {IndexStage::Avx2, IndexStage::Interpolated});
    for (int n = 0; n < 16; ++n) {
        const int32_t width = 200 + int32_t(random() % 300);
        double lat = latitude(random);
        if (n % 4 == 0) lat = (n % 8 == 0 ? 90 : -90) - lat * 1e-3; // a hair from a pole
        const Angles angles{lat, angle(random), angle(random)};
        const MappingSetup setup = setupFor(width, angles);
        const Bitmap texture = numberedTexture(width, width / 2);
        const RunResult exact = kernelRun(setup, texture, texture, {1, IndexStage::Exact});
        ASSERT_EQ(exact.error, "");
        for (IndexStage stage : stages)
            EXPECT_EQ(kernelRun(setup, texture, texture, {1, stage}).output.toBytes(), exact.output.toBytes())
                << width << " wide, " << angles.latitude << " / " << angles.longitude << " / " << double(angles.scroll)
                << (stage == IndexStage::Avx2 ? ", AVX2" : stage == IndexStage::Interpolated ? ", interpolated" : ", scalar");
    }
}

// Outputs narrower than a byte per pixel share bytes between neighbouring
// columns; the runs of columns the threads take must not tear them, and the
// colour-table paths of the pixel move must give what the plain loop gives.
TEST(ProjectionKernel, PaletteOutputsOnSeveralThreads)
{
    const int32_t width = 203; // runs end inside a byte at the image's right edge
    const MappingSetup setup = setupFor(width, {27.1, 122.9, 347.1L});
    struct Case {
        const char* what;
        Bitmap texture, output;
    } cases[] = {
        {"24-bit texture into a 1-bit output", numberedTexture(width, width / 2), Bitmap::filled(width, width / 2, 1, kWhite)},
        {"24-bit texture into a 4-bit output", numberedTexture(width, width / 2), Bitmap::filled(width, width / 2, 4, kWhite)},
        {"1-bit texture into itself", Bitmap::filled(width, width / 2, 1, kBlack), Bitmap()},
        {"4-bit texture into itself", Bitmap::filled(width, width / 2, 4, kBlack), Bitmap()},
    };
    for (Case& c : cases) {
        if (c.output.width() == 0) {
            // A pattern the output's colours can hold: black and white bands.
            for (int32_t y = 0; y < c.texture.height(); ++y)
                for (int32_t x = 0; x < width; ++x) c.texture.setPixel(x, y, (x / 3 + y / 2) % 2 ? kWhite : kBlack);
            c.output = c.texture;
        }
        const RunResult want = referenceRun(setup, c.texture, c.output);
        for (unsigned threads : {2u, 3u}) {
            const RunResult got = kernelRun(setup, c.texture, c.output, {threads, IndexStage::Fastest});
            expectSame(got, want, std::string(c.what) + ", " + std::to_string(threads) + " threads");
        }
    }
}

// The band entry point gives, row for row, what the whole image gives, for
// bands that divide the rows, bands that do not, and a part of the rows.
TEST(ProjectionKernel, BandsGiveTheRowsOfTheWholeImage)
{
    const int32_t width = 300;
    const MappingSetup setup = setupFor(width, {27.1, 122.9, 347.1L});
    const Bitmap texture = numberedTexture(width, width / 2);
    const RunResult whole = kernelRun(setup, texture, texture, {1, IndexStage::Exact});
    struct Case {
        int32_t bandRows, firstRow, endRow;
        unsigned threads;
    } cases[] = {{1, 0, 150, 1}, {7, 0, 150, 2}, {64, 0, 150, 2}, {150, 0, 150, 1}, {200, 0, 150, 2}, {16, 33, 101, 2}, {5, 149, 150, 1}, {5, 40, 40, 2}};
    for (const Case& c : cases) {
        const std::string what = "bands of " + std::to_string(c.bandRows) + " over rows " + std::to_string(c.firstRow)
                                 + " to " + std::to_string(c.endRow);
        Bitmap band = Bitmap::filled(width, c.bandRows, 24, kWhite);
        int32_t next = c.firstRow;
        ProjectBands(
            setup, texture, band, c.firstRow, c.endRow,
            [&](int32_t firstRow, int32_t rowCount, const Bitmap& b) {
                EXPECT_EQ(firstRow, next) << what;
                EXPECT_GE(rowCount, 1) << what;
                EXPECT_LE(rowCount, c.bandRows) << what;
                for (int32_t r = 0; r < rowCount; ++r)
                    ASSERT_EQ(std::memcmp(b.row(r), whole.output.row(firstRow + r), size_t(width) * 3), 0)
                        << what << ": row " << firstRow + r;
                next = firstRow + rowCount;
            },
            {c.threads, IndexStage::Fastest});
        EXPECT_EQ(next, c.endRow) << what;
        // From the bottom (a bottom-up file's order): the same bands, last first.
        int32_t below = c.endRow;
        ProjectionOptions upward{c.threads, IndexStage::Fastest};
        upward.bottomUp = true;
        ProjectBands(
            setup, texture, band, c.firstRow, c.endRow,
            [&](int32_t firstRow, int32_t rowCount, const Bitmap& b) {
                EXPECT_EQ(firstRow + rowCount, below) << what << ", from the bottom";
                EXPECT_EQ((firstRow - c.firstRow) % c.bandRows, 0) << what << ", from the bottom";
                for (int32_t r = 0; r < rowCount; ++r)
                    ASSERT_EQ(std::memcmp(b.row(r), whole.output.row(firstRow + r), size_t(width) * 3), 0)
                        << what << ", from the bottom: row " << firstRow + r;
                below = firstRow;
            },
            upward);
        EXPECT_EQ(below, c.firstRow) << what << ", from the bottom";
    }
}

TEST(ProjectionKernel, BandsRefuseSetupsWhosePixelsCanFailAndRowsOutsideTheImage)
{
    const Bitmap texture = numberedTexture(64, 32);
    Bitmap band = Bitmap::filled(64, 8, 24, kBlack);
    const auto sink = [](int32_t, int32_t, const Bitmap&) { FAIL() << "no band expected"; };
    EXPECT_THROW(ProjectBands(setupFor(64, {1e20, 0, 0}), texture, band, 0, 32, sink), std::invalid_argument);
    EXPECT_THROW(ProjectBands(setupFor(3, {0, 0, 0}), texture, band, 0, 1, sink), std::invalid_argument);
    const MappingSetup fine = setupFor(64, {27.1, 122.9, 347.1L});
    EXPECT_THROW(ProjectBands(fine, texture, band, 0, 33, sink), std::invalid_argument);
    EXPECT_THROW(ProjectBands(fine, texture, band, -1, 4, sink), std::invalid_argument);
    EXPECT_THROW(ProjectBands(fine, texture, band, 5, 4, sink), std::invalid_argument);
    Bitmap empty = Bitmap::filled(64, 0, 24, kBlack);
    EXPECT_THROW(ProjectBands(fine, texture, empty, 0, 4, sink), std::invalid_argument);
}

// Only the output rows that exist are mapped: a texture of one row takes W
// mappings, not W × W div 2. The reference maps them all, so it is run at a
// width it can afford; the widest texture then only has to finish.
TEST(ProjectionKernel, OneRowTexturesMapOnlyTheirRow)
{
    for (const Angles& a : {Angles{27.1, 122.9, 347.1L}, Angles{1e20, 0, 0}, Angles{-1e20, 0, 0}}) {
        const MappingSetup setup = setupFor(1024, a);
        const Bitmap texture = numberedTexture(1024, 1);
        const RunResult want = referenceRun(setup, texture, texture);
        expectSame(kernelRun(setup, texture, texture, {0, IndexStage::Fastest}), want,
                   "W 1024, one row, latitude " + std::to_string(a.latitude));
    }
    const int32_t widest = 65535;
    Bitmap texture = Bitmap::filled(widest, 1, 24, kBlack);
    for (int32_t x = 0; x < widest; ++x) texture.setPixel(x, 0, Color(x) + 1u);
    const MappingSetup setup = setupFor(widest, {27.1, 122.9, 347.1L});
    const RunResult got = kernelRun(setup, texture, texture, {0, IndexStage::Fastest});
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.percents.size(), 101u);
    for (int32_t x : {0, 1, 30000, widest - 1}) {
        const SourcePixel s = MapToSource(setup, x, 0);
        const Color want = texture.pixel(s.column, s.row); // rows below the texture read black
        EXPECT_EQ(got.output.pixel(x, 0), want == kInvalidColor ? kBlack : want) << x;
    }
}

// The vector form's first lane, for one pair of arguments.
__attribute__((target("avx2,fma"))) double vectorArcTan2(double y, double x)
{
    const __m256d ys = _mm256_set1_pd(y), xs = _mm256_set1_pd(x);
    __m256d out;
    fast::FastArcTan2x4<1>(&ys, &xs, &out);
    return _mm256_cvtsd_f64(out);
}

// The error bound the margins rest on, checked over arguments of every size
// and sign, against the extended arc tangent, for the scalar form and (where
// the CPU has it) the vector form, whose series steps round differently.
TEST(FastArcTan2, StaysWithinItsErrorBound)
{
    const bool vector = cpuHasAvx2();
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> scale(-60, 60);
    long double worst = 0;
    auto check = [&](double y, double x) {
        const long double err = fabsl(fast::FastArcTan2(y, x) - atan2l(y, x));
        worst = std::max(worst, err);
        ASSERT_LT(err, fast::kAtanErrorBound) << y << " " << x;
        ASSERT_EQ(std::signbit(fast::FastArcTan2(y, x)), std::signbit(y));
        if (!vector) return;
        const double lane = vectorArcTan2(y, x);
        const long double laneErr = fabsl(lane - atan2l(y, x));
        worst = std::max(worst, laneErr);
        ASSERT_LT(laneErr, fast::kAtanErrorBound) << y << " " << x << " (vector)";
        ASSERT_EQ(std::signbit(lane), std::signbit(y)) << "(vector)";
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
            const RunResult got = kernelRun(setup, texture, c.output, {threads, IndexStage::Fastest, &stats});
            expectSame(got, want, std::string(c.what) + " threads " + std::to_string(threads));
            EXPECT_GT(stats.fastPixels.load(), 0) << c.what;
        }
    }
}
