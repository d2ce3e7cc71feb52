// The cached paths must give the plain mapping's result bit for bit, and its
// fault at the same pixel or candidate with the same kind.
#include "MappingTestSupport.h"

#include "projection/MapToSource.h"
#include "projection/MappingSetup.h"
#include "projection/MappingTerms.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace gyrelle;
using namespace gyrelle::test;

namespace {

Outcome plain(const MappingSetup& setup, int32_t x, int32_t y)
{
    return outcomeOf([&] { return MapToSource(setup, x, y); });
}

} // namespace

// The projection's shape: every row's terms formed before the first pixel,
// each column's terms once, then a column-outer loop.
TEST(CachedMapping, PerRowAndPerColumnTermsMatchThePlainMapping)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> lat(-100.0, 100.0), lon(-1e5, 1e5), scr(-800.0, 800.0);
    std::uniform_int_distribution<int32_t> widthOf(1, 260);
    int compared = 0, faults = 0;
    for (int round = 0; round < 40; ++round) {
        // Small widths included on purpose: W below 4 holds a row fault in every row.
        const int32_t width = round < 6 ? round + 1 : widthOf(rng);
        // Now and then a longitude past the truncation range, or a pole-row value past it.
        const double longitude = round % 10 == 3 ? 1e18 : lon(rng);
        const double latitude = round % 10 == 7 ? 1e20 : lat(rng);
        const MappingGeometry geometry = mappingGeometry(width);
        const MappingSetup setup =
            MappingSetup::from(geometry, projectionAngleInputs(width, latitude, longitude, scr(rng)));
        const int32_t height = width < 2 ? 1 : width / 2;
        std::vector<RowTerms> rows;
        for (int32_t y = 0; y < height; ++y) rows.push_back(rowTerms(geometry.quarter, y));
        for (int32_t x = 0; x < width; ++x) {
            const ColumnTerms column = columnTerms(geometry.step, setup.sigma, x);
            for (int32_t y = 0; y < height; ++y) {
                const Outcome cached = outcomeOf([&] { return mapWithTerms(setup, column, rows[y]); });
                ASSERT_EQ(cached, plain(setup, x, y)) << "W " << width << " (" << x << ", " << y << ")";
                ++compared;
                faults += cached.fault != HeldFault::None;
            }
        }
    }
    EXPECT_GT(faults, 0); // the sweep did reach the fault paths
    EXPECT_GT(compared - faults, 0);
}

// The calibration's shape: a pre-map per (latitude, scroll, object), finished
// for every longitude.
TEST(CachedMapping, PreMapFinishedPerLongitudeMatchesThePlainMapping)
{
    struct Sweep {
        int32_t width;
        Form form;
        std::vector<int32_t> lats, lons, scrs;
        std::vector<std::pair<int32_t, int32_t>> objects;
    };
    const std::vector<Sweep> sweeps = {
        // The worked example's neighbourhood in whole degrees and in tenths.
        {4096, Form::Coarse, {-90, -9, 0, 26, 27, 90}, {0, 1, 122, 123, 180, 359}, {0, 180, 346, 347, 359},
         {{1085, 1810}, {1926, 554}, {0, 0}, {4095, 2047}}},
        {4096, Form::Fine, {260, 271, 280, -900, 910}, {-10, 1228, 1229, 3590}, {3460, 3471, 3600},
         {{1085, 1810}, {1926, 554}}},
        // The candidate that lands on the south pole, and its neighbours.
        {3600, Form::Coarse, {-10, -9, -8}, {0, 1}, {179, 180, 181}, {{0, 810}, {1926, 554}}},
        // Every candidate faults in the rotation's first division.
        {3, Form::Coarse, {-1, 0, 1}, {0, 1}, {0, 5}, {{0, 0}, {1, 1}}},
        {2, Form::Fine, {0}, {0}, {0}, {{0, 1}, {0, 0}}},
        // Odd widths, offsets of both signs.
        {1003, Form::Coarse, {-45, 0, 45}, {0, 90, 359}, {0, 90, 270}, {{0, 0}, {500, 250}, {1002, 500}}},
    };
    int compared = 0;
    for (const Sweep& s : sweeps) {
        const MappingGeometry geometry = mappingGeometry(s.width);
        for (int32_t lat : s.lats)
            for (int32_t scr : s.scrs)
                for (auto [x, y] : s.objects) {
                    const AngleInputs noOffset = angleInputsFrom(s.form, s.width, std::to_string(lat),
                                                                 "0", std::to_string(scr));
                    const PreMap pre = preMap(geometry, tiltTerms(noOffset.beta),
                                              columnTerms(geometry.step, noOffset.sigma, x),
                                              rowTerms(geometry.quarter, y));
                    for (int32_t lon : s.lons) {
                        const AngleInputs e = angleInputsFrom(s.form, s.width, std::to_string(lat),
                                                              std::to_string(lon), std::to_string(scr));
                        const Outcome cached = outcomeOf([&] { return finishMap(pre, e.offset, s.width); });
                        ASSERT_EQ(cached, plain(MappingSetup::from(geometry, e), x, y))
                            << "W " << s.width << " lat " << lat << " lon " << lon << " scr " << scr
                            << " (" << x << ", " << y << ")";
                        ++compared;
                    }
                }
    }
    EXPECT_GT(compared, 900);
}

TEST(CachedMapping, PreMapHoldsItsFaultsUntilTheyAreReached)
{
    const MappingGeometry narrow = mappingGeometry(3);
    const TiltTerms tilt = tiltTerms(0.5L);
    const PreMap rowZero = preMap(narrow, tilt, columnTerms(narrow.step, 0.0L, 0), rowTerms(0, 0));
    EXPECT_EQ(rowZero.fault, HeldFault::InvalidFloatOperation);
    const PreMap rowOne = preMap(narrow, tilt, columnTerms(narrow.step, 0.0L, 0), rowTerms(0, 1));
    EXPECT_EQ(rowOne.fault, HeldFault::ZeroDivide);
    EXPECT_THROW(finishMap(rowOne, 0.0L, 3), EZeroDivide);

    // A pole-row value past 2^63 is met only after the column: the column
    // truncation may fault first, and a pre-map still forms its column base.
    const MappingGeometry g = mappingGeometry(4096);
    const PreMap farPole = preMap(g, tiltTerms(1e20L), columnTerms(g.step, 0.0L, 0), rowTerms(g.quarter, 0));
    EXPECT_EQ(farPole.fault, HeldFault::None);
    EXPECT_EQ(farPole.rowFault, HeldFault::InvalidFloatOperation);
    EXPECT_THROW(finishMap(farPole, 0.0L, 4096), EInvalidFloatOperation);
    EXPECT_THROW(finishMap(farPole, 1e19L, 4096), EInvalidFloatOperation);
}
