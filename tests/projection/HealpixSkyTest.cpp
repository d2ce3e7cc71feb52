// Skies read at directions (HEALPix maps, equirectangular textures) and the
// outputs made from them: the turn is the filters' own rotation, the points
// spread over a HEALPix pixel lie in it, the area means keep the sky's
// total, holes keep their outline, and a map's numbering does not change the
// sky it shows.
#include "projection/AngleInputs.h"
#include "projection/MappingSetup.h"
#include "projection/filters/SamplingMap.h"
#include "projection/healpix/HealpixGrid.h"
#include "projection/healpix/SkySampling.h"
#include "projection/healpix/SkyTurn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace gyrelle {
namespace {

constexpr double kPi = 3.141592653589793;

// The scroll is handed on as a long double, so the literals with an L suffix in kAngles are not
// narrowed to double here.
MappingSetup Turned(int32_t width, double latitude, double longitude, long double scroll)
{
    return MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, latitude, longitude, scroll));
}

struct Angles {
    double latitude, longitude;
    long double scroll;
};
// The first entry is the set-up without a turn. AreaMeansKeepTheSkysTotal picks entries 0 and 1 by
// index to cover the unturned and a turned sky, so their places matter.
const Angles kAngles[] = {{90, 0, 0}, {27.1, 122.9, 347.1L}, {-40, 10, 200}, {0, 270, 90}, {89.9, 359.5L, 0.3L}};

// A smooth sky with no symmetry a wrong turn or numbering could hide behind.
double Smooth(const SkyDirection& d)
{
    // Over unit directions the value stays between 0.55 and 1.95, so it never comes near zero. The
    // terms in x, yz and xy cancel over the sphere and z² averages 1/3, which gives a mean of
    // about 1.167.
    return 1.0 + 0.5 * d.z * d.z + 0.3 * d.x - 0.2 * d.y * d.z + 0.1 * d.x * d.y;
}

// Each value is stored at the grid's own index for its centre, so a ring and a nested grid of one
// Nside give the same sky in a different order.
std::vector<float> MapOf(const HealpixGrid& grid, double (*sky)(const SkyDirection&))
{
    std::vector<float> values(static_cast<size_t>(grid.pixels()));
    for (int64_t p = 0; p < grid.pixels(); ++p) values[size_t(p)] = float(sky(grid.centre(p)));
    return values;
}

TEST(HealpixSky, TheTurnIsTheSamplingMapsRotation)
{
    std::mt19937 rng(7);
    const SkyGrid texture{4096, 2048}, output{1000, 300};
    // The rows stay 0.01 away from both ends of the output, where all columns meet in one point.
    // At 1000 × 300 the output is not 2 : 1, so a mix-up of column and row scales would show.
    std::uniform_real_distribution<double> ox(0, output.width), oy(0.01, output.rows - 0.01);
    for (const Angles& a : kAngles) {
        const MappingSetup setup = Turned(texture.width, a.latitude, a.longitude, a.scroll);
        const SamplingMap map(setup, texture, output);
        const SkyTurn turn(setup);
        for (int i = 0; i < 2000; ++i) {
            const double x = ox(rng), y = oy(rng);
            const TexturePoint want = map.map(x, y);
            double tx = 0, ty = 0;
            // The long way round: output position to direction, through the turn, then to a
            // texture position. It must land where SamplingMap goes in one step.
            gridPositionOfDirection(turn(directionOfGridPosition(x, y, output.width, output.rows)), texture.width,
                                    texture.rows, tx, ty);
            // Columns lose meaning at a texture pole.
            const double scale = std::sin(kPi * want.y / texture.rows);
            double dx = std::fabs(tx - want.x);
            // Columns wrap, so the shorter way round counts: 4095.9999999 against 0.0000001
            // differs by 0.0000002, not by almost 4096.
            dx = std::min(dx, texture.width - dx);
            EXPECT_LT(dx * scale, 1e-6) << a.latitude << " " << a.longitude << " at " << x << ", " << y;
            EXPECT_NEAR(ty, want.y, 1e-6) << a.latitude << " " << a.longitude << " at " << x << ", " << y;
        }
    }
}

TEST(HealpixSky, SubCellCentresLieInTheirPixelAndOneIsTheCentre)
{
    struct Case {
        int64_t nside;
        bool nested;
    };
    // Nested numbering exists only for an Nside that is a power of two, so 3 is tried in ring
    // numbering alone.
    for (const Case c : {Case{1, false}, Case{1, true}, Case{3, false}, Case{8, false}, Case{8, true}}) {
        const HealpixGrid grid(c.nside, c.nested);
        // Room for the 3 × 3 cells of the second call; the first call asks for one cell and only
        // cells[0] is read after it.
        std::vector<SkyDirection> cells(9);
        for (int64_t p = 0; p < grid.pixels(); ++p) {
            grid.subcellCentres(p, 1, cells.data());
            const SkyDirection centre = grid.centre(p);
            EXPECT_NEAR(cells[0].x, centre.x, 1e-12) << c.nside << " " << c.nested << " pixel " << p;
            EXPECT_NEAR(cells[0].y, centre.y, 1e-12) << c.nside << " " << c.nested << " pixel " << p;
            EXPECT_NEAR(cells[0].z, centre.z, 1e-12) << c.nside << " " << c.nested << " pixel " << p;
            grid.subcellCentres(p, 3, cells.data());
            for (const SkyDirection& d : cells)
                EXPECT_EQ(grid.pixelAt(d), p) << c.nside << " " << c.nested << " pixel " << p;
        }
    }
}

TEST(HealpixSky, AreaMeansKeepTheSkysTotal)
{
    // A float texture of a smooth sky, and one of 8-bit noise: the mean of
    // the HEALPix pixels (equal areas) is the texture's mean over the sphere
    // (each row weighted by its band's area), turned or not.
    const int32_t w = 256, r = 128;
    std::vector<float> smooth(size_t(w) * r);
    std::vector<uint8_t> noise(size_t(w) * r);
    std::mt19937 rng(3);
    for (int32_t y = 0; y < r; ++y)
        for (int32_t x = 0; x < w; ++x) {
            smooth[size_t(y) * w + x] = float(Smooth(directionOfGridPosition(x + 0.5, y + 0.5, w, r)));
            noise[size_t(y) * w + x] = uint8_t(rng() & 255);
        }
    auto sphereMean = [&](auto value) {
        double sum = 0;
        for (int32_t y = 0; y < r; ++y) {
            // The height of the row's band in z, which is proportional to its area. Over all rows
            // the differences telescope to 1 − (−1) = 2, hence the division by 2w for w columns.
            const double band = std::cos(kPi * y / r) - std::cos(kPi * (y + 1) / r);
            for (int32_t x = 0; x < w; ++x) sum += band * value(x, y);
        }
        return sum / (2.0 * w);
    };
    const double smoothMean = sphereMean([&](int32_t x, int32_t y) { return double(smooth[size_t(y) * w + x]); });
    // The expected mean is on a scale of 0 to 1, the scale the sampler's 8-bit values have to come
    // back in for the comparison below.
    const double noiseMean = sphereMean([&](int32_t x, int32_t y) { return noise[size_t(y) * w + x] / 255.0; });
    // The view points into the vector, which has to outlive it, and its stride counts bytes: 256 ×
    // 4 = 1024 here, 256 for the noise.
    const EquirectSampler smoothSky(
        RasterView{reinterpret_cast<const uint8_t*>(smooth.data()), size_t(w) * 4, w, r, 1, SampleType::F32});
    const EquirectSampler noiseSky(RasterView{noise.data(), size_t(w), w, r, 1, SampleType::U8});
    struct Case {
        const char* what;
        const SkySampler& sky;
        double mean, tolerance;
    };
    // Neighbouring noise pixels are unrelated, so a mean from a finite set of points strays
    // further from the exact one than in the smooth sky; its tolerance is 100 times wider.
    const Case cases[] = {{"smooth", smoothSky, smoothMean, 2e-5}, {"noise", noiseSky, noiseMean, 2e-3}};
    // An Nside has 12 · Nside² pixels: 3072, 12288 and 30000 against the texture's 32768, so an
    // output pixel covers from about eleven texture pixels down to about one.
    for (const Case& c : cases)
        for (const int64_t nside : {16, 32, 50})
            for (const Angles& a : {kAngles[0], kAngles[1]}) {
                const HealpixGrid grid(nside, false);
                std::vector<float> out(static_cast<size_t>(grid.pixels()));
                SkyPixelMeans(c.sky, SkyTurn(Turned(w, a.latitude, a.longitude, a.scroll)), grid,
                              SubcellsPerSide(grid, c.sky.pixelSide()), 0, grid.pixels(), out.data());
                double sum = 0;
                for (float v : out) sum += v;
                EXPECT_NEAR(sum / double(out.size()), c.mean, c.tolerance)
                    << c.what << " at Nside " << nside << ", latitude " << a.latitude;
            }
    // And back: the area filter's equirectangular output of a map keeps the
    // map's mean over the sphere.
    const HealpixGrid grid(32, true);
    const std::vector<float> map = MapOf(grid, Smooth);
    double mapMean = 0;
    for (float v : map) mapMean += v;
    mapMean /= double(map.size());
    // The sampler is told Nside and numbering separately from the grid that filled the map; the
    // two must agree or the values land at other directions.
    const HealpixSampler sky({map.data(), 32, true, 1});
    // 8192 and 1800 output pixels for 12288 map pixels: a mild and a strong reduction.
    for (const SkyGrid out : {SkyGrid{128, 64}, SkyGrid{60, 30}}) {
        std::vector<float> rows(size_t(out.width) * out.rows);
        SkyRows(sky, SkyTurn(Turned(out.width, 27.1, 122.9, 347.1L)), FilterKind::Area, out, 0, out.rows,
                rows.data(), size_t(out.width));
        double sum = 0;
        for (int32_t y = 0; y < out.rows; ++y) {
            const double band = std::cos(kPi * y / out.rows) - std::cos(kPi * (y + 1) / out.rows);
            for (int32_t x = 0; x < out.width; ++x) sum += band * rows[size_t(y) * out.width + x];
        }
        EXPECT_NEAR(sum / (2.0 * out.width), mapMean, 2e-4) << out.width << " x " << out.rows;
    }
}

TEST(HealpixSky, HolesKeepTheirOutlineUnderEveryFilter)
{
    // A flat map with an unseen cap: no filter lets the hole darken, brighten
    // or grow into the map, and none fills it beyond its outline.
    const HealpixGrid grid(16, false);
    std::vector<float> map(static_cast<size_t>(grid.pixels()));
    // The cap above z = 0.4 takes (1 − 0.4) / 2 = 30 % of the sphere. NaN marks its pixels as
    // unseen.
    for (int64_t p = 0; p < grid.pixels(); ++p)
        map[size_t(p)] = grid.centre(p).z > 0.4 ? std::numeric_limits<float>::quiet_NaN() : 2.5f;
    const HealpixSampler sky({map.data(), 16, false, 1});
    const SkyGrid out{128, 64};
    const SkyTurn turn(Turned(out.width, 27.1, 122.9, 347.1L));
    auto rowsOf = [&](FilterKind filter) {
        std::vector<float> rows(size_t(out.width) * out.rows);
        SkyRows(sky, turn, filter, out, 0, out.rows, rows.data(), size_t(out.width));
        return rows;
    };
    const std::vector<float> nearest = rowsOf(FilterKind::Nearest);
    size_t nearestHoles = 0;
    for (float v : nearest) nearestHoles += std::isnan(v);
    // The nearest output serves as the outline below, so the hole must first be plainly there:
    // more than 1024 of the 8192 pixels.
    ASSERT_GT(nearestHoles, nearest.size() / 8);
    for (const FilterKind filter : {FilterKind::Bilinear, FilterKind::Bicubic, FilterKind::Area}) {
        const std::vector<float> rows = rowsOf(filter);
        size_t holes = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (std::isnan(rows[i])) {
                ++holes;
                EXPECT_TRUE(std::isnan(nearest[i])) << int(filter) << " at " << i;
            } else {
                // The weights have to be shared among the seen pixels only. Counting a hole as
                // zero would give 1.25 where half the weight falls in it.
                EXPECT_NEAR(rows[i], 2.5f, 1e-6f) << int(filter) << " at " << i;
            }
        }
        // A filter may fill some pixels along the edge from seen neighbours, but must leave more
        // than nine tenths of the hole.
        EXPECT_GT(holes, nearestHoles * 9 / 10) << int(filter);
    }
    // A HEALPix output of it: its pixels mostly in the hole are holes, the
    // others the flat value.
    const HealpixGrid coarse(4, false);
    std::vector<float> means(static_cast<size_t>(coarse.pixels()));
    // This set-up has no turn, so the z of an output pixel can be compared directly with the cap's
    // edge in the map.
    SkyPixelMeans(sky, SkyTurn(Turned(64, 90, 0, 0)), coarse, 4, 0, coarse.pixels(), means.data());
    for (int64_t p = 0; p < coarse.pixels(); ++p) {
        const double z = coarse.centre(p).z;
        if (std::isnan(means[size_t(p)]))
            EXPECT_GT(z, 0.25) << p;
        else
            EXPECT_NEAR(means[size_t(p)], 2.5f, 1e-6f) << p;
        // At Nside 4 a pixel of the equatorial belt reaches 1/6 in z above and below its centre.
        // The highest centre under 0.2 is at 1/6 and reaches 1/3, still clear of the edge at 0.4.
        if (z < 0.2) {
            EXPECT_FALSE(std::isnan(means[size_t(p)])) << p;
        }
        // The lowest centres here, at z = 2/3, reach down to 0.5 and so lie wholly in the cap.
        // Pixels between the two limits straddle the edge and may go either way.
        if (z > 0.6) {
            EXPECT_TRUE(std::isnan(means[size_t(p)])) << p;
        }
    }
}

TEST(HealpixSky, RingAndNestedNumberingShowTheSameSky)
{
    const HealpixGrid ring(16, false), nested(16, true);
    const std::vector<float> ringMap = MapOf(ring, Smooth), nestedMap = MapOf(nested, Smooth);
    const HealpixSampler ringSky({ringMap.data(), 16, false, 1}), nestedSky({nestedMap.data(), 16, true, 1});
    const SkyGrid out{96, 48};
    const SkyTurn turn(Turned(out.width, -40, 10, 200));
    for (const FilterKind filter : {FilterKind::Nearest, FilterKind::Bilinear, FilterKind::Area}) {
        std::vector<float> a(size_t(out.width) * out.rows), b(a.size());
        SkyRows(ringSky, turn, filter, out, 0, out.rows, a.data(), size_t(out.width));
        SkyRows(nestedSky, turn, filter, out, 0, out.rows, b.data(), size_t(out.width));
        // Equality is exact, so both numberings must give the same values down to the last bit. It
        // also relies on a map without holes, as NaN never equals NaN.
        EXPECT_EQ(a, b) << int(filter);
    }
    // And a HEALPix output in either numbering holds the same pixels.
    std::vector<float> a(static_cast<size_t>(ring.pixels())), b(a.size());
    SkyPixelMeans(ringSky, turn, ring, 2, 0, ring.pixels(), a.data());
    SkyPixelMeans(ringSky, turn, nested, 2, 0, nested.pixels(), b.data());
    // The same pixel has a different index in each numbering, so the partner is looked up through
    // its centre direction.
    for (int64_t p = 0; p < ring.pixels(); ++p)
        EXPECT_EQ(a[size_t(p)], b[size_t(nested.pixelAt(ring.centre(p)))]) << p;
}

} // namespace
} // namespace gyrelle
