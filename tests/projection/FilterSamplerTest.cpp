// The filters' sampling: pixel centres give the pixels, flat stays flat,
// the sphere's neighbourhoods at the wrap column and across the poles, and
// alpha weighting.
#include "FilterSupport.h"

#include "projection/filters/AreaFilter.h"
#include "projection/filters/FilterSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace gyrelle {
namespace {

using test::Raster;
using test::sampleValue;
using test::setSampleValue;

constexpr FilterKind kInterpolating[] = {FilterKind::Bilinear, FilterKind::Bicubic, FilterKind::Lanczos3,
                                         FilterKind::Lanczos5};

// Footprints for the area filter: long (samples spread over it), about a
// pixel, and a quarter of one (an output four times finer).
// Shrinking, about a pixel, enlarging; and slivers by a texture pole: one
// side past the most samples a side takes (cut down, the other side keeps
// more samples than a footprint's usual most), and both sides long.
constexpr Footprint kAreaFootprints[] = {{3.7, 0.4, -0.2, 2.1},  {1.1, 0.2, -0.1, 0.9}, {0.25, 0.05, -0.05, 0.25},
                                         {500, 0, 0, 1.2},       {40, 3, -2, 9}};

Raster noise(int32_t width, int32_t rows, int channels, unsigned seed)
{
    Raster r(width, rows, channels);
    std::mt19937 random(seed);
    for (uint8_t& b : r.bytes) b = uint8_t(random());
    if (channels == 4)
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < width; ++x) r.at(x, y)[3] = 255; // opaque: colours as they stand
    return r;
}

TEST(FilterSampler, EveryKernelGivesThePixelAtItsCentre)
{
    for (int channels : {3, 4}) {
        const Raster t = noise(16, 8, channels, 11);
        for (FilterKind filter : kInterpolating)
            for (int32_t y = 0; y < t.rows; ++y)
                for (int32_t x = 0; x < t.width; ++x) {
                    uint8_t c[4] = {};
                    SampleTexture(t.view(), filter, x + 0.5, y + 0.5, c);
                    for (int k = 0; k < channels; ++k)
                        ASSERT_EQ(c[k], t.at(x, y)[k]) << FilterName(filter) << " at " << x << "," << y;
                }
    }
}

TEST(FilterSampler, BilinearBlendsItsFourNeighboursByDistance)
{
    Raster t(4, 2, 3);
    t.at(1, 0)[0] = 100;
    t.at(2, 0)[0] = 200;
    t.at(1, 1)[0] = 0;
    t.at(2, 1)[0] = 40;
    uint8_t c[3];
    // A quarter of the way from (1, 0) to (2, 0), a half from row 0 to row 1.
    SampleTexture(t.view(), FilterKind::Bilinear, 1.75, 1.0, c);
    EXPECT_EQ(c[0], 68); // 0.5 × (0.75 × 100 + 0.25 × 200) + 0.5 × (0.75 × 0 + 0.25 × 40) = 67.5, half up
}

// Taps past the last column are the first columns; taps above row 0 are
// row 0, 1, … half a turn round, and below the last row likewise. Shown
// with bilinear against textures that hold those neighbours themselves (the
// other kernels, whose taps reach further, in the projection tests).
TEST(FilterSampler, NeighbourhoodsWrapTheColumnsAndCrossThePoles)
{
    const Raster t = noise(8, 4, 3, 5);
    Raster wide(9, 4, 3); // a ninth column holding column 0
    Raster tall(8, 6, 3); // a row above holding row 0 half a turn round, and one below the same way
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x) std::copy_n(t.at(x % 8, y), 3, wide.at(x, y));
    for (int32_t x = 0; x < 8; ++x) {
        std::copy_n(t.at((x + 4) % 8, 0), 3, tall.at(x, 0));
        std::copy_n(t.at((x + 4) % 8, 3), 3, tall.at(x, 5));
        for (int32_t y = 0; y < 4; ++y) std::copy_n(t.at(x, y), 3, tall.at(x, y + 1));
    }
    auto sample = [](const Raster& r, double tx, double ty) {
        std::vector<uint8_t> c(3);
        SampleTexture(r.view(), FilterKind::Bilinear, tx, ty, c.data());
        return c;
    };
    for (double ty : {0.5, 1.7, 3.5}) EXPECT_EQ(sample(t, 7.8, ty), sample(wide, 7.8, ty)) << ty;
    for (double tx : {0.5, 3.2, 7.9}) {
        EXPECT_EQ(sample(t, tx, 0.2), sample(tall, tx, 1.2)) << tx;
        EXPECT_EQ(sample(t, tx, 3.9), sample(tall, tx, 4.9)) << tx;
    }
}

TEST(FilterSampler, AFlatTextureStaysFlatWherePixelsAreSampled)
{
    for (int channels : {3, 4}) {
        Raster t(12, 6, channels);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                uint8_t* p = t.at(x, y);
                p[0] = 201, p[1] = 7, p[2] = 99;
                if (channels == 4) p[3] = 180;
            }
        std::mt19937 random(1);
        std::uniform_real_distribution<double> across(0, 12), down(0, 6);
        for (int k = 0; k < 300; ++k) {
            const double tx = across(random), ty = down(random);
            uint8_t c[4];
            for (FilterKind filter : kInterpolating) {
                SampleTexture(t.view(), filter, tx, ty, c);
                ASSERT_EQ(std::vector<uint8_t>(c, c + channels), std::vector<uint8_t>(t.at(0, 0), t.at(0, 0) + channels))
                    << FilterName(filter) << " at " << tx << "," << ty;
            }
            // A long footprint (samples spread over it) and short ones (the
            // mean of its quarters, sharpened back).
            for (const Footprint& f : kAreaFootprints) {
                AreaSample(t.view(), tx, ty, f, c);
                ASSERT_EQ(std::vector<uint8_t>(c, c + channels), std::vector<uint8_t>(t.at(0, 0), t.at(0, 0) + channels))
                    << "area " << f.ax << " at " << tx << "," << ty;
            }
        }
    }
}

// An opaque red pixel beside a transparent black one: every blend is red, of
// partial alpha; weighting colours without their alpha would darken it.
TEST(FilterSampler, AlphaWeightsTheColoursSoTransparentPixelsLendNoColour)
{
    Raster t(8, 4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t* p = t.at(x, y);
            p[2] = 255; // red
            p[3] = 255;
        }
    // Columns 4 … 7: transparent black (all zero).
    for (double tx = 0.25; tx < 8; tx += 0.25)
        for (double ty : {0.5, 1.3, 2.5, 3.9}) {
            uint8_t c[4];
            for (FilterKind filter : kInterpolating) {
                SampleTexture(t.view(), filter, tx, ty, c);
                if (c[3] == 0) continue;
                EXPECT_EQ(c[2], 255) << FilterName(filter) << " at " << tx;
                EXPECT_EQ(c[1], 0);
                EXPECT_EQ(c[0], 0);
            }
            AreaSample(t.view(), tx, ty, {2.5, 0, 0, 1}, c);
            if (c[3] != 0) {
                EXPECT_EQ(c[2], 255) << "area at " << tx;
            }
        }
    uint8_t half[4];
    SampleTexture(t.view(), FilterKind::Bilinear, 4.0, 1.5, half);
    EXPECT_EQ(half[2], 255);
    EXPECT_EQ(half[3], 128); // 127.5, half up
}

// Every storage the filters take, 8-bit, 16-bit and float, 1 to 4 channels
// (the last of 2 or 4 alpha): each sample comes back from its own lane, at
// its pixel's centre, and a flat texture stays flat wherever it is sampled.
// Unsigned samples exactly, float ones to float's precision; alpha anywhere
// but near transparent, where the colours are still held to the bit.
TEST(FilterSampler, EveryDepthAndChannelCountComesBackAtPixelCentresAndStaysFlat)
{
    for (SampleType sample : {SampleType::U8, SampleType::U16, SampleType::F32})
        for (int channels = 1; channels <= 4; ++channels) {
            SCOPED_TRACE(std::to_string(sampleBytes(sample) * 8) + " bits, " + std::to_string(channels) + " channels");
            const bool alpha = channels == 2 || channels == 4;
            const double full = sample == SampleType::U8 ? 255 : sample == SampleType::U16 ? 65535 : 1;
            std::mt19937 random(unsigned(channels) * 7 + unsigned(sample));
            auto value = [&](int k) {
                const double u = std::uniform_real_distribution<double>(0, 1)(random);
                if (alpha && k == channels - 1) return std::round((0.25 + 0.75 * u) * full * 4096) / 4096;
                return sample == SampleType::F32 ? -2 + 5 * u : std::floor(u * (full + 1));
            };
            Raster t(16, 8, channels, sample), flat(16, 8, channels, sample);
            std::vector<double> level(static_cast<size_t>(channels));
            for (int k = 0; k < channels; ++k) level[size_t(k)] = value(k);
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    for (int k = 0; k < channels; ++k) {
                        setSampleValue(t.at(x, y), sample, k, value(k));
                        setSampleValue(flat.at(x, y), sample, k, level[size_t(k)]);
                    }
            auto expectSame = [&](const uint8_t* got, const uint8_t* want, std::string_view where) {
                for (int k = 0; k < channels; ++k) {
                    const double g = sampleValue(got, sample, k), w = sampleValue(want, sample, k);
                    if (sample == SampleType::F32)
                        ASSERT_NEAR(g, w, 1e-5 * std::max(1.0, std::abs(w))) << where << ", channel " << k;
                    else
                        ASSERT_EQ(g, w) << where << ", channel " << k;
                }
            };
            uint8_t c[16];
            for (FilterKind filter : kInterpolating)
                for (int32_t y = 0; y < 8; ++y)
                    for (int32_t x = 0; x < 16; ++x) {
                        SampleTexture(t.view(), filter, x + 0.5, y + 0.5, c);
                        expectSame(c, t.at(x, y), FilterName(filter));
                    }
            std::uniform_real_distribution<double> across(0, 16), down(0, 8);
            for (int n = 0; n < 100; ++n) {
                const double tx = across(random), ty = down(random);
                for (FilterKind filter : kInterpolating) {
                    SampleTexture(flat.view(), filter, tx, ty, c);
                    expectSame(c, flat.at(0, 0), FilterName(filter));
                }
                for (const Footprint& f : kAreaFootprints) {
                    AreaSample(flat.view(), tx, ty, f, c);
                    expectSame(c, flat.at(0, 0), "area");
                }
            }
        }
}

TEST(FilterSampler, AreaSampleCountFollowsTheFootprint)
{
    EXPECT_EQ(AreaSamplesAlong(0.3), 1);
    EXPECT_EQ(AreaSamplesAlong(1.7), 1);
    EXPECT_EQ(AreaSamplesAlong(1.8), 2);
    EXPECT_EQ(AreaSamplesAlong(4.0), 4);
    EXPECT_EQ(AreaSamplesAlong(1e9), kMaxAreaSamples);
    // A footprint of about a pixel is one sample of the spline, its blur
    // matched to the footprint's: on a ramp (no curvature for the blur to
    // change, the kernel exact on straight lines) that is the ramp at the
    // centre, bicubic's sample there, to the level.
    Raster ramp(64, 32, 3);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
            for (int k = 0; k < 3; ++k) ramp.at(x, y)[k] = uint8_t(40 + 2 * x + 3 * y + 20 * k);
    for (const Footprint& f : {Footprint{1.1, 0.2, -0.1, 0.9}, Footprint{0.5, 0, 0, 0.5}, Footprint{1.6, 0.7, -0.6, 1.2}}) {
        uint8_t a[3], b[3];
        AreaSample(ramp.view(), 31.3, 15.9, f, a);
        SampleTexture(ramp.view(), FilterKind::Bicubic, 31.3, 15.9, b);
        EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3)) << f.ax << " " << f.ay;
    }
}

} // namespace
} // namespace gyrelle
