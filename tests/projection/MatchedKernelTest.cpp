// lanczos5's tables and its matching of blur to the footprint: weights that
// sum to one and derivatives that sum to zero at every phase, so nothing the
// footprint asks can lift or lower a flat sky; and a footprint wider than a
// texture pixel blurs the sample, a narrower one sharpens it, as the output
// pixel's mean over its patch does.
#include "FilterSupport.h"

#include "projection/filters/AreaFilter.h"
#include "projection/filters/FilterKernels.h"
#include "projection/filters/FilterSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gyrelle {
namespace {

using test::Raster;

TEST(MatchedKernel, WeightsSumToOneAndTheirDerivativesToZeroAtEveryPhase)
{
    const auto& table = kernels::Lanczos5::table();
    double worstSum = 0, worstDerivative = 0;
    for (const kernels::Lanczos5::Phase& p : table) {
        double w = 0, d1 = 0, d2 = 0;
        for (size_t n = 0; n < 10; ++n) w += p.w[n], d1 += p.d1[n], d2 += p.d2[n];
        worstSum = std::max(worstSum, std::fabs(w - 1));
        worstDerivative = std::max({worstDerivative, std::fabs(d1), std::fabs(d2)});
    }
    EXPECT_LT(worstSum, 1e-6);
    EXPECT_LT(worstDerivative, 1e-3);
    // At a pixel's centre the sample is that pixel, whatever the others hold.
    for (size_t n = 0; n < 10; ++n) EXPECT_NEAR(table[0].w[n], n == 4 ? 1.0 : 0.0, 1e-12) << n;
    // The first derivative is the slope of the weights: tap 5 (the next
    // pixel) gains what tap 4 loses as the sample moves right.
    const auto& half = table[kernels::Lanczos5::kPhases / 2];
    EXPECT_GT(half.d1[5], 0.5f);
    EXPECT_LT(half.d1[4], -0.5f);
}

// The cubic B-spline at x, in double.
double bSpline(double x)
{
    x = std::fabs(x);
    if (x < 1) return 2.0 / 3 - x * x + x * x * x / 2;
    if (x < 2) return (2 - x) * (2 - x) * (2 - x) / 6;
    return 0;
}

// The cubic spline through the values 1 at pixel 0 and 0 at every other of
// a ring of 64 pixels: its B-spline coefficients solved from the spline's
// values at the pixels (1/6, 2/3, 1/6 of its neighbours' coefficients and
// its own) by Gauss–Seidel sweeps, then summed at x. Independent of the
// closed form the kernel's table is built from.
double splineThroughOnePixel(double x)
{
    constexpr int kRing = 64;
    static const std::vector<double> c = [] {
        std::vector<double> c(kRing, 0.0);
        for (int sweep = 0; sweep < 200; ++sweep)
            for (int k = 0; k < kRing; ++k) {
                const double target = k == 0 ? 1.0 : 0.0;
                c[size_t(k)] = (target - (c[size_t((k + kRing - 1) % kRing)] + c[size_t((k + 1) % kRing)]) / 6) * 1.5;
            }
        return c;
    }();
    double sum = 0;
    for (int k = -kRing / 2; k < kRing / 2; ++k) sum += c[size_t((k + kRing) % kRing)] * bSpline(x - k);
    return sum;
}

// The area filter's kernel: its weights are the cubic spline through one
// lit pixel, at the taps' distances (the few ten-thousandths past its ten
// taps left out), summing to one; its derivatives those of the weights,
// summing to zero; at a pixel's centre it is that pixel.
TEST(MatchedKernel, TheAreaKernelIsTheCubicSplineThroughThePixels)
{
    constexpr double kStep = 1e-4;
    auto weight = [](double f, int n) { return splineThroughOnePixel(f - (n - 4)); }; // taps at −4 … 5
    double worstW = 0, worstSum = 0, worstD1 = 0, worstD2 = 0;
    for (int k = 0; k <= 64; ++k) {
        const double f = std::clamp(k / 64.0, 2 * kStep, 1 - 2 * kStep);
        const kernels::CardinalSpline::Phase& p = kernels::CardinalSpline::phase(float(f));
        double w = 0, d1 = 0, d2 = 0;
        for (int n = 0; n < 10; ++n) {
            const size_t i = size_t(n);
            w += p.w[i], d1 += p.d1[i], d2 += p.d2[i];
            const double at = weight(f, n), below = weight(f - kStep, n), above = weight(f + kStep, n);
            worstW = std::max(worstW, std::fabs(p.w[i] - at));
            worstD1 = std::max(worstD1, std::fabs(p.d1[i] - (above - below) / (2 * kStep)));
            worstD2 = std::max(worstD2, std::fabs(p.d2[i] - (above - 2 * at + below) / (kStep * kStep)));
        }
        worstSum = std::max({worstSum, std::fabs(w - 1), std::fabs(d1), std::fabs(d2)});
    }
    EXPECT_LT(worstW, 1e-3);
    EXPECT_LT(worstSum, 1e-5);
    EXPECT_LT(worstD1, 5e-3);
    EXPECT_LT(worstD2, 5e-2);
    const auto& centre = kernels::CardinalSpline::table()[0];
    for (size_t n = 0; n < 10; ++n) EXPECT_NEAR(centre.w[n], n == 4 ? 1.0 : 0.0, 1e-6) << n;
}

// One bright texture pixel on a dark sky, sampled at its centre through
// footprints of several widths along x: the output pixel's patch is the
// footprint, so a wider one spreads the star (less at its centre, more
// beside it) and a narrower one gathers it; 1 × 1 gives the pixel back.
TEST(MatchedKernel, TheBlurFollowsTheFootprint)
{
    Raster t(64, 32, 3);
    for (uint8_t& b : t.bytes) b = 20;
    for (int k = 0; k < 3; ++k) t.at(30, 16)[k] = 220;
    auto sample = [&](double width, double x) {
        uint8_t c[3];
        FootprintSample(t.view(), FilterKind::Lanczos5, x, 16.5, {width, 0, 0, 1}, c);
        return int(c[0]);
    };
    EXPECT_EQ(sample(1.0, 30.5), 220);
    EXPECT_EQ(sample(1.0, 31.5), 20);
    EXPECT_LT(sample(1.5, 30.5), 220 - 10);
    EXPECT_GT(sample(1.5, 31.5), 20 + 5);
    EXPECT_GT(sample(0.5, 30.5), 220 + 5);
    EXPECT_LT(sample(0.5, 31.5), 20);
}

} // namespace
} // namespace gyrelle

namespace gyrelle {
namespace {

// One star alone on a black float sky, each texture pixel its mean over the
// pixel (4 × 4 samples), turned at the texture's size: its light over the
// sphere (each pixel weighted by its solid angle) stays within 1 %, where
// the turn slants the grid, near a texture pole, at the wrap column, and
// for a sharp star at places all over the sky and within their pixels. No
// rounding here: what is lost or gained is the filter's. Each output pixel
// read at one point of the interpolated texture (bicubic, and `area` as it
// was) loses or gains up to 4 % of a sharp star's light by where it falls:
// the output's lattice lies at an angle to the texture's and catches the
// interpolation's detail past the texture's finest.
TEST(MatchedKernel, AnIsolatedStarKeepsItsLightAtTheTexturesSize)
{
    const int32_t w = 512, rows = 256;
    const double pi = 3.141592653589793, pixel = 2 * pi / w;
    struct Case {
        std::string where;
        double tx, ty; // the star's texture position
        double sigma;  // its width, texture pixels
    };
    std::vector<Case> cases = {
        {"mid-latitude", 200.3, 90.6, 0.7}, {"near a pole", 77.8, 20.2, 0.7}, {"at the wrap column", 511.6, 140.4, 0.7}};
    // Sharp stars spread over latitudes ±70° and over their pixels' phases
    // (lanczos5, which matches its blur at one point, on the three above).
    for (int k = 0; k < 48; ++k)
        cases.push_back({"sharp star " + std::to_string(k), 512 * std::fmod(k * 0.6180339887, 1.0),
                         30 + 196 * std::fmod(k * 0.41421356 + 0.1, 1.0), 0.6});
    const MappingSetup setup = test::rotation(w, 27.1, 122.9, 347.1);
    const SamplingMap mapping(setup, {w, rows}, {w, rows});
    auto light = [&](const Raster& r) {
        double total = 0;
        for (int32_t y = 0; y < r.rows; ++y)
            for (int32_t x = 0; x < r.width; ++x)
                total += test::sampleValue(r.at(x, y), SampleType::F32, 0) * std::sin(pi * (y + 0.5) / r.rows);
        return total;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const test::Direction at = test::directionAt(c.tx, c.ty, w, rows);
        const double sigma = c.sigma * pixel, reach = std::cos(10 * sigma + pixel);
        Raster texture(w, rows, 1, SampleType::F32);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const test::Direction centre = test::directionAt(x + 0.5, y + 0.5, w, rows);
                if (centre.x * at.x + centre.y * at.y + centre.z * at.z < reach) continue; // nothing left of the star
                double sum = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        const test::Direction d = test::directionAt(x + (i + 0.5) / 4, y + (j + 0.5) / 4, w, rows);
                        const double dot = d.x * at.x + d.y * at.y + d.z * at.z;
                        const double angle = std::acos(std::min(dot, 1.0));
                        sum += 100 * std::exp(-angle * angle / (2 * sigma * sigma));
                    }
                test::setSampleValue(texture.at(x, y), SampleType::F32, 0, sum / 16);
            }
        const double before = light(texture);
        for (FilterKind filter : {FilterKind::Area, FilterKind::Lanczos5}) {
            if (filter == FilterKind::Lanczos5 && c.sigma < 0.7) continue;
            Raster out(w, rows, 1, SampleType::F32);
            FilterRows(mapping, texture.view(), filter, out.target(), 0, rows);
            EXPECT_NEAR(light(out) / before, 1.0, 0.01) << FilterName(filter);
        }
    }
}

} // namespace
} // namespace gyrelle
