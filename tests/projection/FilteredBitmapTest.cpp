// The projection through a filter or at another size, over whole pictures.
#include "FilterSupport.h"
#include "ProjectionTestSupport.h"

#include "projection/filters/FilteredBitmap.h"
#include "projection/filters/SamplingMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace gyrelle {
namespace {

using test::directionAt;
using test::numberedTexture;
using test::pictureOf;
using test::rotation;

constexpr FilterKind kFilters[] = {FilterKind::Bilinear, FilterKind::Bicubic, FilterKind::Lanczos3,
                                   FilterKind::Lanczos5, FilterKind::Area};

Bitmap project(const MappingSetup& setup, const Bitmap& texture, FilterKind filter, OutputSize size,
               unsigned threads = 0)
{
    return ProjectFilteredBitmap(setup, pictureOf(texture), filter, size, nullptr, threads);
}

TEST(FilteredBitmap, WithoutATurnEveryFilterGivesTheTextureBack)
{
    const Bitmap texture = numberedTexture(64, 32);
    for (FilterKind filter : kFilters) {
        const Bitmap out = project(rotation(64, 90, 0, 0), texture, filter, {64, 32});
        ASSERT_EQ(out.bitCount(), 24);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 64; ++x)
                ASSERT_EQ(out.pixel(x, y), texture.pixel(x, y)) << FilterName(filter) << " at " << x << "," << y;
    }
    // A quarter turn of longitude: the columns move by exactly a quarter.
    const Bitmap turned = project(rotation(64, 90, 90, 0), texture, FilterKind::Bicubic, {64, 32});
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(turned.pixel(x, y), texture.pixel((x + 48) % 64, y));
}

TEST(FilteredBitmap, AFlatTextureStaysFlatUnderEveryFilterAndSize)
{
    Bitmap palette = Bitmap::filled(40, 20, 8, kBlack);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x) palette.setPixel(x, y, palette.colorTable()[77]);
    const Color flat = palette.colorTable()[77];
    for (const Bitmap& texture : {Bitmap::filled(40, 20, 24, rgb(250, 3, 128)), palette, Bitmap::filled(41, 17, 24, rgb(9, 9, 9))}) {
        const Color colour = texture.pixel(0, 0);
        ASSERT_TRUE(texture.bitCount() == 24 || colour == flat);
        for (FilterKind filter : kFilters)
            for (const OutputSize size : {OutputSize{40, 20}, OutputSize{160, 80}, OutputSize{13, 7}, OutputSize{5, 40}}) {
                const Bitmap out = project(rotation(texture.width(), 27.1, 122.9, 347.1), texture, filter, size);
                ASSERT_EQ(out.width(), size.width);
                ASSERT_EQ(out.height(), size.height);
                ASSERT_EQ(out.bitCount(), 24); // also from the palette texture
                for (int32_t y = 0; y < size.height; ++y)
                    for (int32_t x = 0; x < size.width; ++x)
                        ASSERT_EQ(out.pixel(x, y), colour) << FilterName(filter) << " " << size.width << "x"
                                                           << size.height << " at " << x << "," << y;
            }
    }
}

// A texture that is a smooth function of the direction on the sphere: every
// output pixel must show that function at its own direction, the pixels by
// the wrap column and the pole rows as well as any other. A filter that read
// clamped columns or rows there would be off by many levels.
TEST(FilteredBitmap, ASmoothSkyHasNoStepAtTheWrapColumnOrThePoles)
{
    const int32_t w = 64, rows = 32;
    auto sky = [](const test::Direction& d) { return 128.0 + 120.0 * (0.7 * d.x - 0.7 * d.y + 0.1 * d.z); };
    Bitmap texture = Bitmap::filled(w, rows, 24, kBlack);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = uint8_t(std::lround(sky(directionAt(x + 0.5, y + 0.5, w, rows))));
            texture.setPixel(x, y, rgb(v, v, v));
        }
    struct Case {
        double latitude, longitude, scroll;
        OutputSize size;
    };
    const Case cases[] = {{27.1, 122.9, 347.1, {64, 32}}, {-50, 10, 200, {128, 64}}, {90, 0, 0, {48, 20}},
                          {3, 181, 90, {64, 32}}};
    for (const Case& c : cases) {
        const MappingSetup setup = rotation(w, c.latitude, c.longitude, c.scroll);
        const SamplingMap mapping(setup, {w, rows}, {c.size.width, c.size.height});
        for (FilterKind filter : kFilters) {
            const Bitmap out = project(setup, texture, filter, c.size);
            double worst = 0;
            for (int32_t y = 0; y < c.size.height; ++y)
                for (int32_t x = 0; x < c.size.width; ++x) {
                    const TexturePoint p = mapping.map(x + 0.5, y + 0.5);
                    const double error = std::fabs(red(out.pixel(x, y)) - sky(directionAt(p.x, p.y, w, rows)));
                    worst = std::max(worst, error);
                }
            // Rounding the texture and the output and interpolating on a grid
            // this coarse come to about a level and a quarter; clamped columns
            // or rows by the wrap or the poles would add up to three.
            EXPECT_LT(worst, 1.5) << FilterName(filter) << " lat " << c.latitude;
        }
    }
}

// A star field on a black sky, shrunk 4 : 1 by every filter: the total
// brightness over the sphere (each pixel weighted by its solid angle) stays,
// and so does each star's (a kernel sampled once per output pixel would
// catch some stars whole and miss others).
TEST(FilteredBitmap, EveryFilterKeepsTheBrightnessOfAStarFieldWhenShrinking)
{
    const int32_t w = 512, rows = 256;
    const double pi = 3.141592653589793;
    struct Star {
        test::Direction at;
        double sigma; // radians
        double peak;
    };
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Star> stars;
    const double pixel = 2 * pi / w;
    // Stars ten output pixels apart or more, so that each can be measured alone.
    while (stars.size() < 30) {
        const double z = 2 * unit(random) - 1, lon = 2 * pi * unit(random), r = std::sqrt(1 - z * z);
        const test::Direction at{r * std::cos(lon), r * std::sin(lon), z};
        bool alone = true;
        for (const Star& s : stars)
            alone = alone && at.x * s.at.x + at.y * s.at.y + at.z * s.at.z < std::cos(40 * pixel);
        if (alone) stars.push_back({at, pixel * (1.0 + 0.5 * unit(random)), 180 + 70 * unit(random)});
    }
    // Each texture pixel the mean of the sky over it, from 4 × 4 samples.
    Bitmap texture = Bitmap::filled(w, rows, 24, kBlack);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double sum = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const test::Direction d = directionAt(x + (i + 0.5) / 4, y + (j + 0.5) / 4, w, rows);
                    for (const Star& s : stars) {
                        const double dot = d.x * s.at.x + d.y * s.at.y + d.z * s.at.z;
                        if (dot < 0.99) continue;
                        const double angle = std::acos(std::min(dot, 1.0));
                        sum += s.peak * std::exp(-angle * angle / (2 * s.sigma * s.sigma));
                    }
                }
            const uint8_t v = uint8_t(std::min(255.0, std::lround(sum / 16) * 1.0));
            texture.setPixel(x, y, rgb(v, v, v));
        }
    // Brightness within `radius` of a direction (the whole sky for radius pi),
    // each pixel weighted by its solid angle.
    auto brightness = [&](const Bitmap& b, const test::Direction& around, double radius) {
        double total = 0;
        const double limit = std::cos(radius);
        for (int32_t y = 0; y < b.height(); ++y) {
            const double weight = std::sin(pi * (y + 0.5) / b.height()) / (double(b.width()) * b.height());
            for (int32_t x = 0; x < b.width(); ++x) {
                const test::Direction d = directionAt(x + 0.5, y + 0.5, b.width(), b.height());
                if (d.x * around.x + d.y * around.y + d.z * around.z >= limit) total += red(b.pixel(x, y)) * weight;
            }
        }
        return total;
    };
    const MappingSetup setup = rotation(w, 27.1, 122.9, 347.1);
    const double skyTotal = brightness(texture, {0, 0, 1}, pi);
    // And star by star, within three output pixels of each: where a pixel
    // taken at the centre of each output pixel would catch a star whole or
    // miss it, the footprint's mean keeps its light.
    // The star's direction in the output's frame: found by the output pixel
    // centre whose texture position is nearest to the star's.
    const SamplingMap mapping(setup, {w, rows}, {w / 4, rows / 4});
    std::vector<test::Direction> outputDirections;
    for (const Star& s : stars) {
        double best = 1e9;
        test::Direction there{};
        for (double oy = 0.125; oy < rows / 4; oy += 0.25)
            for (double ox = 0.125; ox < w / 4; ox += 0.25) {
                const TexturePoint p = mapping.map(ox, oy);
                const test::Direction d = directionAt(p.x, p.y, w, rows);
                const double gap = 1 - (d.x * s.at.x + d.y * s.at.y + d.z * s.at.z);
                if (gap < best) {
                    best = gap;
                    there = directionAt(ox, oy, w / 4, rows / 4);
                }
            }
        outputDirections.push_back(there);
    }
    const double radius = 3 * 2 * pi / (w / 4);
    for (FilterKind filter :
         {FilterKind::Bilinear, FilterKind::Bicubic, FilterKind::Lanczos3, FilterKind::Lanczos5, FilterKind::Area}) {
        SCOPED_TRACE(FilterName(filter));
        const Bitmap shrunk = project(setup, texture, filter, {w / 4, rows / 4});
        EXPECT_NEAR(brightness(shrunk, {0, 0, 1}, pi) / skyTotal, 1.0, 0.01);
        double worst = 0;
        for (size_t i = 0; i < stars.size(); ++i) {
            const double ratio =
                brightness(shrunk, outputDirections[i], radius) / brightness(texture, stars[i].at, radius);
            worst = std::max(worst, std::fabs(ratio - 1));
        }
        EXPECT_LT(worst, 0.03);
    }
}

TEST(FilteredBitmap, NearestAtAnotherSizeTakesThePixelUnderEachCentreAndKeepsTheForm)
{
    const Bitmap texture = numberedTexture(16, 8);
    const Bitmap larger = project(rotation(16, 90, 0, 0), texture, FilterKind::Nearest, {32, 16});
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(larger.pixel(x, y), texture.pixel(x / 2, y / 2));
    // 18 × 9 onto 4 × 2: centre k + ½ lands on (k + ½) × 4.5 = 2.25, 6.75, 11.25, 15.75.
    const int32_t under[] = {2, 6, 11, 15};
    Bitmap palette = Bitmap::filled(18, 9, 4, kBlack);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 18; ++x) palette.setPixel(x, y, palette.colorTable()[size_t((x + 3 * y) % 16)]);
    for (const Bitmap& t : {numberedTexture(18, 9), palette}) {
        const Bitmap smaller = project(rotation(18, 90, 0, 0), t, FilterKind::Nearest, {4, 2});
        EXPECT_EQ(smaller.bitCount(), t.bitCount());
        EXPECT_EQ(smaller.colorTable(), t.colorTable());
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(smaller.pixel(x, y), t.pixel(under[x], under[y]));
    }
}

TEST(FilteredBitmap, BothCoresGiveTheSamePictureAndTheCaptionsRiseTo100)
{
    const Bitmap texture = numberedTexture(256, 128);
    const MappingSetup setup = rotation(256, 27.1, 122.9, 347.1);
    for (FilterKind filter : {FilterKind::Nearest, FilterKind::Lanczos3, FilterKind::Area}) {
        std::vector<int64_t> percents;
        const Bitmap one = project(setup, texture, filter, {300, 150}, 1);
        const Bitmap two = ProjectFilteredBitmap(setup, pictureOf(texture), filter, {300, 150},
                                            [&](int64_t percent) { percents.push_back(percent); }, 2);
        EXPECT_EQ(one.toBytes(), two.toBytes()) << FilterName(filter);
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), 100);
        for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]);
    }
}

} // namespace
} // namespace gyrelle
