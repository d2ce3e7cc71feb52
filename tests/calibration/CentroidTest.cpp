// Brightness centroids: a blurred star found from a pixel or two away, on a
// flat or sloping sky and across the wrap column; and the cases that must not
// give a position.
#include "calibration/Centroid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gyrelle::test {
namespace {

struct Star {
    PixelPoint centre;
    long double peak;
    long double spread; // Gaussian sigma, pixels
};

// A 64 × 32 grey sky: background plus slope × column, and the stars.
Bitmap sky(const std::vector<Star>& stars, long double background = 30, long double slope = 0)
{
    Bitmap b = Bitmap::filled(64, 32, 24, kBlack);
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) {
            long double level = background + slope * x;
            for (const Star& s : stars) {
                const long double dx = remainderl(x + 0.5L - s.centre.x, b.width()), dy = y + 0.5L - s.centre.y;
                level += s.peak * expl(-(dx * dx + dy * dy) / (2 * s.spread * s.spread));
            }
            const auto v = uint8_t(std::lround(double(std::clamp(level, 0.0L, 255.0L))));
            b.setPixel(x, y, rgb(v, v, v));
        }
    return b;
}

TEST(Centroid, FindsABlurredStarFromAPixelOrTwoAway)
{
    struct Case {
        const char* what;
        Bitmap image;
        PixelPoint star;
        PixelPoint typed;
        long double radius;
    };
    const Case cases[] = {
        {"flat sky", sky({{{20.3L, 11.7L}, 180, 1.2L}}), {20.3L, 11.7L}, {19.5L, 12.5L}, 4},
        {"two pixels off", sky({{{20.3L, 11.7L}, 180, 1.2L}}), {20.3L, 11.7L}, {22.5L, 13.5L}, 4},
        {"sloping sky", sky({{{30.8L, 15.2L}, 150, 1.0L}}, 20, 1.5L), {30.8L, 15.2L}, {31.5L, 15.5L}, 4},
        {"across the wrap column", sky({{{0.4L, 16.2L}, 180, 1.2L}}), {0.4L, 16.2L}, {63.5L, 16.5L}, 4},
        {"a faint wide star", sky({{{40.6L, 20.1L}, 40, 2.0L}}), {40.6L, 20.1L}, {41.5L, 19.5L}, 6},
    };
    for (const Case& c : cases) {
        const CentroidResult r = BrightnessCentroid(c.image, c.typed, {c.radius});
        EXPECT_EQ(r.status, CentroidResult::Status::Settled) << c.what;
        EXPECT_NEAR(double(remainderl(r.point.x - c.star.x, 64)), 0, 0.03) << c.what;
        EXPECT_NEAR(double(r.point.y - c.star.y), 0, 0.03) << c.what;
        EXPECT_GE(r.point.x, 0) << c.what;
        EXPECT_LT(r.point.x, 64) << c.what;
    }
}

TEST(Centroid, GivesNoPositionWhereThereIsNoStarOrAnotherPullsItAway)
{
    // Nothing but sky.
    EXPECT_EQ(BrightnessCentroid(sky({}), {20.5L, 10.5L}, {3}).status, CentroidResult::Status::NoLight);
    // The typed point sits in the wing of a bright star 7.5 pixels away: the
    // window walks over to it, further than twice the radius.
    const Bitmap pulled = sky({{{18.0L, 10.5L}, 250, 2.5L}});
    EXPECT_EQ(BrightnessCentroid(pulled, {10.5L, 10.5L}, {3}).status, CentroidResult::Status::Wandered);
    // An empty picture has nothing to look at.
    EXPECT_EQ(BrightnessCentroid(Bitmap(), {0.5L, 0.5L}, {3}).status, CentroidResult::Status::NoLight);
}

} // namespace
} // namespace gyrelle::test
