// Float samples through the filters: a flat texture comes back exactly at
// every depth, filter and size; NaN and infinities are never blended, a
// pixel with too little finite weight takes the sample under its centre, and
// a non-finite sample leaves the pixel's other channels alone.
#include "FilterSupport.h"

#include "projection/filters/AreaFilter.h"
#include "projection/filters/FilterSampler.h"
#include "projection/filters/SamplingMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace gyrelle {
namespace {

using test::Raster;
using test::sampleValue;
using test::setSampleValue;
using test::rotation;

constexpr FilterKind kFilters[] = {FilterKind::Bilinear, FilterKind::Bicubic, FilterKind::Lanczos3, FilterKind::Lanczos5,
                                   FilterKind::Area};
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

float at(const Raster& r, int32_t x, int32_t y, int k = 0)
{
    return float(sampleValue(r.at(x, y), SampleType::F32, k));
}

Raster filled(int32_t width, int32_t rows, int channels, SampleType sample, const std::vector<double>& level)
{
    Raster r(width, rows, channels, sample);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k) setSampleValue(r.at(x, y), sample, k, level[size_t(k)]);
    return r;
}

// The whole output of `texture` through `filter` at `size`, turned.
Raster filter(const Raster& texture, FilterKind filter, SkyGrid size, bool knownFinite)
{
    RasterView view = texture.view();
    view.allFinite = knownFinite;
    Raster out(size.width, size.rows, texture.channels, texture.sample);
    const SamplingMap mapping(rotation(texture.width, 27.1, 122.9, 347.1), {texture.width, texture.rows}, size);
    FilterRows(mapping, view, filter, out.target(), 0, size.rows);
    return out;
}

// Sizes about the texture's 64 × 32: the same, smaller (one sample and
// several per footprint), larger, and of another shape.
constexpr SkyGrid kSizes[] = {{64, 32}, {32, 16}, {16, 8}, {100, 40}, {128, 64}, {24, 40}};

// A flat texture is its level in every output pixel, to the last bit:
// float's own sums gave 0.49999976 for 0.5, and 0.1 or 7.5 are no kinder.
// Float textures both known finite and not (the two ways through the taps).
TEST(FilterFloat, AFlatTextureComesBackExactlyAtEveryDepthFilterAndSize)
{
    struct Case {
        SampleType sample;
        std::vector<double> level;
    };
    const Case cases[] = {
        {SampleType::F32, {0.5}},
        {SampleType::F32, {0.1, 0.75}},
        {SampleType::F32, {-0.25, 7.5, 0.1}},
        {SampleType::F32, {3.0e-5, 1e6, 0.3, 0.3}},
        {SampleType::F32, {0.5, 0.5, 0.5, 1.0}},
        // Half: levels a half holds, past 1, below 0 and subnormal.
        {SampleType::F16, {0.5}},
        {SampleType::F16, {-0.25, 1000}},
        {SampleType::F16, {-0.25, 7.5, 3.0517578125e-05}},
        {SampleType::F16, {0.5, 65504, -3, 1.0}},
        {SampleType::U16, {0x1234}},
        {SampleType::U16, {65535, 65535}},
        {SampleType::U16, {1, 0x8000, 65534}},
        {SampleType::U16, {0x1234, 0xFFFF, 7, 0xABCD}},
        {SampleType::U8, {201}},
        {SampleType::U8, {255, 77}},
        {SampleType::U8, {1, 128, 254}},
        {SampleType::U8, {201, 7, 99, 180}},
    };
    for (const Case& c : cases) {
        const int channels = int(c.level.size());
        const Raster texture = filled(64, 32, channels, c.sample, c.level);
        for (bool knownFinite : {false, true}) {
            if (knownFinite && c.sample != SampleType::F32 && c.sample != SampleType::F16) continue;
            for (FilterKind kind : kFilters)
                for (SkyGrid size : kSizes) {
                    SCOPED_TRACE(std::to_string(sampleBytes(c.sample) * 8) + " bits, " + std::to_string(channels)
                                 + " channels, " + std::string(FilterName(kind)) + " at " + std::to_string(size.width) + " x "
                                 + std::to_string(size.rows) + (knownFinite ? ", known finite" : ""));
                    const Raster out = filter(texture, kind, size, knownFinite);
                    for (int32_t y = 0; y < size.rows; ++y)
                        for (int32_t x = 0; x < size.width; ++x)
                            for (int k = 0; k < channels; ++k)
                                ASSERT_EQ(sampleValue(out.at(x, y), c.sample, k), float(c.level[size_t(k)]))
                                    << "at " << x << "," << y << ", channel " << k;
                }
        }
    }
}

// A finite texture gives the same pixels whether it is known finite or
// looked at tap by tap, to float's precision over the texture's range of
// -2 … 3: known finite, a texture without alpha is summed in float.
TEST(FilterFloat, AFiniteTextureFiltersAlikeKnownFiniteOrNot)
{
    for (int channels : {1, 3, 4}) {
        Raster texture(64, 32, channels, SampleType::F32);
        std::mt19937 random{unsigned(channels)};
        std::uniform_real_distribution<double> value(-2, 3), alpha(0.1, 1);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 64; ++x)
                for (int k = 0; k < channels; ++k)
                    setSampleValue(texture.at(x, y), SampleType::F32, k,
                                   channels == 4 && k == 3 ? alpha(random) : value(random));
        for (FilterKind kind : kFilters)
            for (SkyGrid size : {SkyGrid{64, 32}, SkyGrid{16, 8}}) {
                const Raster guarded = filter(texture, kind, size, false), plain = filter(texture, kind, size, true);
                for (int32_t y = 0; y < size.rows; ++y)
                    for (int32_t x = 0; x < size.width; ++x)
                        for (int k = 0; k < channels; ++k) {
                            const float g = at(guarded, x, y, k), p = at(plain, x, y, k);
                            ASSERT_NEAR(g, p, 1e-5)
                                << FilterName(kind) << " " << channels << " channels at " << x << "," << y;
                        }
            }
    }
}

// A smooth finite sky with a NaN hole and a +infinity patch, every filter at
// every size. Where the pixel under an output pixel's centre is finite, the
// output is finite; where it is not, the output is that same sample or a
// blend of finite ones; and deep in the hole and the patch (every tap on
// them) it is NaN and +infinity. Nothing spreads, and the hole stays about
// its own shape: it keeps most of the pixels nearest gives it.
TEST(FilterFloat, AHoleAndAPatchNeitherSpreadNorBlend)
{
    Raster texture(64, 32, 1, SampleType::F32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x) setSampleValue(texture.at(x, y), SampleType::F32, 0, 1 + 0.01 * x + 0.02 * y);
    auto paint = [&](int32_t x0, int32_t y0, int32_t side, float v) {
        for (int32_t y = y0; y < y0 + side; ++y)
            for (int32_t x = x0; x < x0 + side; ++x) setSampleValue(texture.at(x, y), SampleType::F32, 0, v);
    };
    paint(10, 12, 12, kNaN);
    paint(40, 10, 12, kInf);
    ASSERT_FALSE(HoldsOnlyFiniteSamples(texture.view()));
    for (FilterKind kind : kFilters)
        for (SkyGrid size : kSizes) {
            SCOPED_TRACE(std::string(FilterName(kind)) + " at " + std::to_string(size.width) + " x "
                         + std::to_string(size.rows));
            const Raster out = filter(texture, kind, size, false);
            const SamplingMap mapping(rotation(64, 27.1, 122.9, 347.1), {64, 32}, size);
            int nearestHoles = 0, holes = 0, patches = 0;
            std::vector<double> tx(size_t(size.width)), ty(size_t(size.width));
            for (int32_t y = 0; y < size.rows; ++y) {
                mapping.mapRow(y, tx.data(), ty.data(), nullptr);
                for (int32_t x = 0; x < size.width; ++x) {
                    const int32_t cx = std::clamp(int32_t(tx[size_t(x)]), 0, 63);
                    const int32_t cy = std::clamp(int32_t(ty[size_t(x)]), 0, 31);
                    const float under = at(texture, cx, cy), got = at(out, x, y);
                    const bool deep = cx >= 10 + 3 && cx < 22 - 3 && cy >= 12 + 3 && cy < 24 - 3;
                    nearestHoles += std::isnan(under);
                    holes += std::isnan(got);
                    patches += std::isinf(got);
                    if (std::isfinite(under)) {
                        ASSERT_TRUE(std::isfinite(got)) << got << " at " << x << "," << y;
                    } else if (!std::isfinite(got)) {
                        ASSERT_EQ(std::isnan(got), std::isnan(under)) << got << " at " << x << "," << y;
                        if (std::isinf(got)) {
                            ASSERT_GT(got, 0) << "at " << x << "," << y;
                        }
                    }
                    if (deep && size.width >= 64) {
                        ASSERT_TRUE(std::isnan(got)) << got << " at " << x << "," << y;
                    }
                    if (std::isfinite(got) && kind == FilterKind::Bilinear && size.width >= 64) {
                        ASSERT_TRUE(got >= 1 && got <= 1 + 0.01 * 63 + 0.02 * 31) << got << " at " << x << "," << y;
                    }
                }
            }
            EXPECT_GT(holes, 0);
            EXPECT_GT(patches, 0);
            EXPECT_LE(holes, nearestHoles);
            EXPECT_GE(holes, nearestHoles / 3) << "the hole shrank by more than a kernel";
        }
}

// Textures wholly +infinity, −infinity or NaN give that value everywhere.
TEST(FilterFloat, ATextureOfOneNonFiniteValueGivesItEverywhere)
{
    for (float v : {kInf, -kInf, kNaN})
        for (int channels : {1, 3, 4}) {
            std::vector<double> level(size_t(channels), v);
            const Raster texture = filled(64, 32, channels, SampleType::F32, level);
            for (FilterKind kind : kFilters)
                for (SkyGrid size : kSizes) {
                    const Raster out = filter(texture, kind, size, false);
                    for (int32_t y = 0; y < size.rows; ++y)
                        for (int32_t x = 0; x < size.width; ++x)
                            for (int k = 0; k < channels; ++k) {
                                const float got = at(out, x, y, k);
                                if (std::isnan(v))
                                    ASSERT_TRUE(std::isnan(got)) << FilterName(kind) << " " << got;
                                else
                                    ASSERT_EQ(got, v) << FilterName(kind) << " at " << x << "," << y;
                            }
                }
        }
}

// Bilinear along a row of 2s with a missing pixel at column 3 and 4 at column
// 4: the finite taps alone, renormalised, while they carry more than half the
// weight; the sample under the centre once they do not (at exactly half too).
TEST(FilterFloat, AMissingSampleLendsNoWeightUntilTheFiniteOnesCarryTooLittle)
{
    for (float missing : {kNaN, kInf, -kInf}) {
        Raster texture = filled(8, 4, 1, SampleType::F32, {2});
        setSampleValue(texture.at(3, 1), SampleType::F32, 0, missing);
        setSampleValue(texture.at(4, 1), SampleType::F32, 0, 4);
        struct Case {
            double tx;
            float want;
        };
        // Row 1 at its centre: the taps of row 2 weigh nothing.
        for (const Case& c : {Case{4.2, 4.0f}, Case{4.5, 4.0f}, Case{4.0, 4.0f}, Case{2.9, 2.0f}, Case{3.9, missing},
                              Case{3.5, missing}, Case{3.8, missing}, Case{3.1, missing}, Case{3.0, missing}}) {
            float got;
            SampleTexture(texture.view(), FilterKind::Bilinear, c.tx, 1.5, reinterpret_cast<uint8_t*>(&got));
            if (std::isnan(c.want))
                EXPECT_TRUE(std::isnan(got)) << c.tx << ": " << got;
            else
                EXPECT_EQ(got, c.want) << missing << " at " << c.tx;
        }
        // Every kernel at the centre of the pixel beside it: its own sample,
        // the missing neighbour weighing nothing.
        for (FilterKind kind : {FilterKind::Bilinear, FilterKind::Bicubic, FilterKind::Lanczos3}) {
            float got;
            SampleTexture(texture.view(), kind, 4.5, 1.5, reinterpret_cast<uint8_t*>(&got));
            EXPECT_EQ(got, 4.0f) << FilterName(kind);
            SampleTexture(texture.view(), kind, 2.5, 1.5, reinterpret_cast<uint8_t*>(&got));
            EXPECT_EQ(got, 2.0f) << FilterName(kind);
        }
    }
}

// A NaN in one channel of one pixel (a colour or the alpha): the channels
// that are finite there filter exactly as if it were any finite value, and
// a colour whose alpha is missing is missing too.
TEST(FilterFloat, ANonFiniteSampleLeavesTheOtherChannelsAlone)
{
    Raster texture(32, 16, 4, SampleType::F32);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(0, 2), alpha(0.2, 1);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x)
            for (int k = 0; k < 4; ++k)
                setSampleValue(texture.at(x, y), SampleType::F32, k, k == 3 ? alpha(random) : value(random));
    struct Case {
        int channel;          // the one made NaN
        std::vector<int> kept; // channels filtered as before
    };
    for (const Case& c : {Case{0, {1, 2, 3}}, Case{2, {0, 1, 3}}, Case{3, {}}}) {
        Raster holed = texture;
        setSampleValue(holed.at(12, 7), SampleType::F32, c.channel, kNaN);
        for (FilterKind kind : kFilters) {
            const Raster before = filter(texture, kind, {32, 16}, false), after = filter(holed, kind, {32, 16}, false);
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 32; ++x) {
                    for (int k : c.kept)
                        ASSERT_EQ(at(after, x, y, k), at(before, x, y, k))
                            << FilterName(kind) << " channel " << k << " at " << x << "," << y;
                    for (int k = 0; k < 4; ++k)
                        ASSERT_FALSE(std::isinf(at(after, x, y, k)));
                }
        }
    }
}

// The check made once per texture: any NaN or infinity among the samples
// of its width, whatever lies in a row's padding; 8 and 16 bits always pass.
TEST(FilterFloat, OnlyTheSamplesOfTheWidthAreLookedAt)
{
    std::vector<float> rows(6 * 300, 0.25f); // 300 rows of 5 samples and a padding one
    RasterView view{reinterpret_cast<const uint8_t*>(rows.data()), 6 * sizeof(float), 5, 300, 1, SampleType::F32};
    for (size_t y = 0; y < 300; ++y) rows[6 * y + 5] = kNaN;
    EXPECT_TRUE(HoldsOnlyFiniteSamples(view, 1));
    EXPECT_TRUE(HoldsOnlyFiniteSamples(view, 4));
    for (float v : {kInf, -kInf, kNaN}) {
        rows[6 * 299 + 4] = v; // the last sample of the last row
        EXPECT_FALSE(HoldsOnlyFiniteSamples(view, 1)) << v;
        EXPECT_FALSE(HoldsOnlyFiniteSamples(view, 4)) << v;
        rows[6 * 299 + 4] = std::numeric_limits<float>::max();
        EXPECT_TRUE(HoldsOnlyFiniteSamples(view, 2));
    }
    const std::vector<uint8_t> bytes(64, 0xFF);
    EXPECT_TRUE(HoldsOnlyFiniteSamples({bytes.data(), 16, 4, 4, 1, SampleType::U8}, 1));
    EXPECT_TRUE(HoldsOnlyFiniteSamples({bytes.data(), 16, 4, 4, 2, SampleType::U16}, 1));
}

} // namespace
} // namespace gyrelle
