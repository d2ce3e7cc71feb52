/*
 * Checks how an output pixel is mapped to a texture pixel: exact results and faults for fixed
 * cases, the arcsine at a texture pole, and the ranges that must hold over whole rows and random
 * turns. The mapping tests build a MappingSetup from a width's geometry and its angle inputs, then
 * ask MapToSource for one pixel at a time. For the table of worked cases a thrown fault is turned
 * into a value, so pixels and faults are compared in the same way. The pole tests also work out
 * the rotated sine from the same setup, because the mapping hands back only the pixel.
 */
#include "MappingTestSupport.h"

#include "platform/Exceptions.h"
#include "projection/Constants.h"
#include "projection/MapToSource.h"
#include "projection/MappingSetup.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>

using namespace gyrelle;
using namespace gyrelle::test;

namespace {

// One row of the worked table. The angles stay as text because the form decides how they are
// parsed, and the expected outcome holds either a pixel or a fault, never both.
struct MappingCase {
    const char* what;
    int32_t width;
    Form form;
    // The unit depends on the form: "271" is 27.1 degrees for Fine but 271 degrees for Coarse.
    // Those two forms go through std::stoi, which stops at a decimal point, so "27.1" there would
    // silently become 27.
    const char* lat;
    const char* lon;
    const char* scr;
    // Not limited to the image: the cases W = 2 and W = 3 use row 1 although their height is 1, to
    // get a nonzero numerator over a zero quarter.
    int32_t x, y;
    Outcome expected;
};

// Setup and mapping both run inside the captured work, so a fault from either becomes the outcome.
// The pixel then keeps its initial (-1, -1), which is what faultOf expects.
Outcome run(const MappingCase& c)
{
    return outcomeOf([&] {
        // The column step comes first: W = 0 must fail before any angle is looked at.
        const MappingGeometry geometry = mappingGeometry(c.width);
        const MappingSetup setup =
            MappingSetup::from(geometry, angleInputsFrom(c.form, c.width, c.lat, c.lon, c.scr));
        return MapToSource(setup, c.x, c.y);
    });
}

constexpr Form P = Form::Projection;
constexpr Form Coarse = Form::Coarse;
constexpr Form Fine = Form::Fine;
// Expected both for 0/0 and for a value too large for a 64-bit integer; a nonzero number over zero
// is ZeroDiv instead.
constexpr HeldFault Invalid = HeldFault::InvalidFloatOperation;
constexpr HeldFault ZeroDiv = HeldFault::ZeroDivide;

// The fault rows rest on sizes. W = 2 gives height 1 and quarter 0, so row 0 is 0/0 and row 1 is
// nonzero over 0. Longitude 1e18 at W = 4096 gives an offset of 4096 * 1e18 / 360, about 1.14e19,
// past 2^63 (about 9.22e18). A scroll of 1e4000 fits an extended but not a double, so it overflows
// where sigma is formed.
const MappingCase kCases[] = {
    // The default angles at 4096 × 2048: both pole-row pixels share one source.
    {"north pole row, first column", 4096, P, "27.1", "122.9", "347.1", 0, 0, pixelAt(649, 715)},
    {"north pole row, last column", 4096, P, "27.1", "122.9", "347.1", 4095, 0, pixelAt(649, 715)},
    {"first general row", 4096, P, "27.1", "122.9", "347.1", 0, 1, pixelAt(649, 714)},
    {"4096 (100,200)", 4096, P, "27.1", "122.9", "347.1", 100, 200, pixelAt(549, 532)},
    {"4096 (1000,500)", 4096, P, "27.1", "122.9", "347.1", 1000, 500, pixelAt(146, 884)},
    {"4096 equator centre", 4096, P, "27.1", "122.9", "347.1", 2048, 1024, pixelAt(953, 1708)},
    {"4096 (3000,1500)", 4096, P, "27.1", "122.9", "347.1", 3000, 1500, pixelAt(2134, 1173)},
    {"4096 last pixel", 4096, P, "27.1", "122.9", "347.1", 4095, 2047, pixelAt(2697, 1331)},
    {"4096 first reference object", 4096, P, "27.1", "122.9", "347.1", 1085, 1810, pixelAt(2964, 1384)},
    {"4096 second reference object", 4096, P, "27.1", "122.9", "347.1", 1926, 554, pixelAt(669, 1269)},
    // The same angles at 2048 × 1024.
    {"2048 (0,0)", 2048, P, "27.1", "122.9", "347.1", 0, 0, pixelAt(324, 357)},
    {"2048 (0,1)", 2048, P, "27.1", "122.9", "347.1", 0, 1, pixelAt(324, 356)},
    {"2048 (512,256)", 2048, P, "27.1", "122.9", "347.1", 512, 256, pixelAt(71, 452)},
    {"2048 (1024,512)", 2048, P, "27.1", "122.9", "347.1", 1024, 512, pixelAt(476, 854)},
    {"2048 last pixel", 2048, P, "27.1", "122.9", "347.1", 2047, 1023, pixelAt(1349, 665)},
    // A column sum of about -15.10: k = -15 wraps to 4081.
    {"negative longitude wraps", 4096, P, "27.1", "-10", "347.1", 3904, 1024, pixelAt(14, 311)},
    // Row 500 of a 1002-wide texture lies exactly at -90: the south-pole branch,
    // column sum exactly 0, row value 166.5.
    {"south pole row, first", 1002, P, "-30", "0", "0", 0, 500, pixelAt(1001, 166)},
    {"south pole row, middle", 1002, P, "-30", "0", "0", 501, 500, pixelAt(1001, 166)},
    {"south pole row, last", 1002, P, "-30", "0", "0", 1001, 500, pixelAt(1001, 166)},
    // The calibration's forms: the coarse best and the fine result of the worked example.
    {"coarse 27/123/347, first object", 4096, Coarse, "27", "123", "347", 1085, 1810, pixelAt(2963, 1383)},
    {"coarse 27/123/347, second object", 4096, Coarse, "27", "123", "347", 1926, 554, pixelAt(669, 1270)},
    {"fine 27.1/122.9/347.1, first object", 4096, Fine, "271", "1229", "3471", 1085, 1810, pixelAt(2964, 1384)},
    {"fine 27.1/122.9/347.1, second object", 4096, Fine, "271", "1229", "3471", 1926, 554, pixelAt(669, 1269)},
    {"fine 27.1/122.8/347.1, first object", 4096, Fine, "271", "1228", "3471", 1085, 1810, pixelAt(2965, 1384)},
    {"fine 27.1/122.8/347.2, first object", 4096, Fine, "271", "1228", "3472", 1085, 1810, pixelAt(2965, 1383)},
    // Faults.
    {"W = 0: the column step divides by zero", 0, P, "27.1", "122.9", "347.1", 0, 0, faultOf(ZeroDiv)},
    {"W = 2, row 0: 0/0", 2, P, "27.1", "122.9", "347.1", 0, 0, faultOf(Invalid)},
    {"W = 2, row 1: division by zero", 2, P, "27.1", "122.9", "347.1", 0, 1, faultOf(ZeroDiv)},
    {"W = 3, row 0: 0/0", 3, P, "27.1", "122.9", "347.1", 0, 0, faultOf(Invalid)},
    {"W = 3, row 1: division by zero", 3, P, "27.1", "122.9", "347.1", 1, 1, faultOf(ZeroDiv)},
    {"W = 1, row 0: 0/0", 1, P, "0", "0", "0", 0, 0, faultOf(Invalid)},
    {"W = 3, coarse, row 0", 3, Coarse, "-90", "0", "0", 0, 0, faultOf(Invalid)},
    {"column sum beyond 2^63", 4096, P, "27.1", "1e18", "347.1", 5, 5, faultOf(Invalid)},
    {"pole row value beyond 2^63", 4096, P, "1e20", "0", "0", 7, 0, faultOf(Invalid)},
    {"sigma beyond a double", 4096, P, "27.1", "122.9", "1e4000", 0, 0, faultOf(HeldFault::Overflow)},
    {"scroll product beyond extended", 4096, P, "27.1", "122.9", "1e4931", 0, 0, faultOf(HeldFault::Overflow)},
};

} // namespace

TEST(MapToSource, WorkedExamplesAndFaultsGiveExactResults)
{
    // EXPECT rather than ASSERT, so one wrong case does not hide those after it.
    for (const MappingCase& c : kCases)
        EXPECT_EQ(run(c), c.expected) << c.what;
}

TEST(MapToSource, FaultsCarryThePlatformMessages)
{
    // ADD_FAILURE is reached only if nothing was thrown. An exception of another type passes the
    // catch and gtest reports it as a failure of the test.
    try {
        MapToSource(0, 0, 0, 0.0L, 0.0L, 0.0L);
        ADD_FAILURE() << "W = 0 mapped";
    } catch (const EZeroDivide& e) {
        EXPECT_EQ(e.message(), "Division par zéro en virgule flottante");
    }
    try {
        // The width is the third argument. W = 3 has quarter 0, so row 0 divides 0 by 0 and gives
        // the invalid operation, not the zero divide of W = 0.
        MapToSource(0, 0, 3, 0.0L, 0.0L, 0.0L);
        ADD_FAILURE() << "W = 3 mapped";
    } catch (const EInvalidFloatOperation& e) {
        EXPECT_EQ(e.message(), "Opération en virgule flottante incorrecte");
    }
}

TEST(MapToSource, DefaultAnglesFormTheDocumentedQuantities)
{
    // Stored through extended, as a parsed text is, the two doubles come out as the plain literals.
    EXPECT_EQ(double(std::strtold("27.1", nullptr)), 27.1);
    EXPECT_EQ(double(std::strtold("122.9", nullptr)), 122.9);
    const AngleInputs e = angleInputsFrom(Form::Projection, 4096, "27.1", "122.9", "347.1");
    // The literal is a double widened to extended, so equality also demands that sigma carries no
    // bits beyond a double's. It is 347.1 degrees in radians.
    EXPECT_EQ(e.sigma, Extended(6.0580378336723175));
    // A full turn split over the columns: 2π / 4096.
    EXPECT_EQ(ColumnStep(4096), 0.0015339807878856412);
    EXPECT_EQ(e.beta, Extended(27.1) * Extended(kRho));
    // About 1398.33 columns. The product and the division are done in extended here, as rounding
    // to double in between could break the exact comparison.
    EXPECT_EQ(e.offset, Extended(4096) * Extended(122.9) / 360.0L);
    const MappingGeometry g = mappingGeometry(4096);
    EXPECT_EQ(g.height, 2048);
    EXPECT_EQ(g.quarter, 1024);
    // An odd width rounds down at each halving: 4003 gives 2001 rows, and those give a quarter of
    // 1000.
    const MappingGeometry odd = mappingGeometry(4003);
    EXPECT_EQ(odd.height, 2001);
    EXPECT_EQ(odd.quarter, 1000);
}

// Pixels that land exactly on a texture pole. Rounding carries z a hair beyond
// ±1 at some of them; those map onto the pole row instead of failing.
namespace {
// A pixel chosen so that its direction is a texture pole. At W = 4000 the quarter is 1000 rows for
// 90 degrees, so row 900 lies at (1000 - 900) * 0.09 = 9 degrees, matching latitude 9 with no
// scroll.
struct PoleCase {
    int32_t width;
    Form form;
    const char* lat;
    const char* lon;
    const char* scr;
    int32_t x, y;
    // Row 0 when z is near +1, the last row (W / 2 - 1) when it is near -1, as 1999 for W = 4000.
    int32_t expectedRow;
    int zSide; // +1: z above 1, -1: z below -1, 0: z within ±1
};

const PoleCase kPoleCases[] = {
    {4000, Form::Projection, "9", "0", "0", 0, 900, 0, +1},
    {4000, Form::Projection, "9", "123", "0", 0, 900, 0, +1},
    {4000, Form::Projection, "27", "0", "0", 0, 700, 0, +1},
    {4000, Form::Projection, "36", "0", "0", 0, 600, 0, +1},
    {4000, Form::Projection, "-36", "0", "0", 0, 1400, 0, +1},
    {4000, Form::Projection, "54", "0", "0", 0, 400, 0, +1},
    {4000, Form::Projection, "63", "0", "0", 0, 300, 0, +1},
    {4000, Form::Projection, "81", "0", "0", 0, 100, 0, +1},
    {4000, Form::Projection, "9", "0", "180", 0, 1100, 1999, -1},
    // The calibration meets the south pole at longitude 0, latitude -9, scroll 180.
    {3600, Form::Coarse, "-9", "0", "180", 0, 810, 1799, -1},
    // At these the rounding happens to stay within ±1.
    {4096, Form::Projection, "0", "0", "0", 0, 1024, 0, 0},
    {4096, Form::Projection, "22.5", "0", "0", 0, 768, 0, 0},
    {4096, Form::Projection, "-22.5", "0", "0", 0, 1280, 0, 0},
    {4096, Form::Projection, "45", "0", "0", 0, 512, 0, 0},
    {4096, Form::Projection, "-45", "0", "0", 0, 1536, 0, 0},
    {4096, Form::Projection, "67.5", "0", "0", 0, 256, 0, 0},
    {4096, Form::Projection, "-67.5", "0", "0", 0, 1792, 0, 0},
};
} // namespace

TEST(MapToSource, PixelsOnATexturePoleMapToThePoleRow)
{
    for (const PoleCase& c : kPoleCases) {
        SCOPED_TRACE(::testing::Message() << "W " << c.width << " lat " << c.lat << " scr " << c.scr
                                          << " (" << c.x << ", " << c.y << ")");
        const MappingSetup setup =
            MappingSetup::from(mappingGeometry(c.width), angleInputsFrom(c.form, c.width, c.lat, c.lon, c.scr));
        // Rebuilt from the setup's own terms, because the result must show on which side of ±1 the
        // rounding fell. A change in the order or precision of that arithmetic can move z across
        // the limit and so change zSide.
        const Extended z =
            rotatedSine(setup.tilt, columnTerms(setup.geometry.step, setup.sigma, c.x),
                        rowTerms(setup.geometry.quarter, c.y));
        // The unguarded arcsine fails exactly where z left the domain.
        if (c.zSide > 0) {
            EXPECT_GT(z, 1.0L);
        } else if (c.zSide < 0) {
            EXPECT_LT(z, -1.0L);
        } else {
            EXPECT_LE(fabsl(z), 1.0L);
        }
        if (c.zSide != 0) {
            // Shows that the guard matters at these pixels: the plain arcsine raises a fault for
            // the very z that the mapping must accept.
            EXPECT_THROW(xm::ArcSin(z), EInvalidFloatOperation);
        }

        const Outcome o = outcomeOf([&] { return MapToSource(setup, c.x, c.y); });
        // Ends the test on a fault, since the pixel would then be only the placeholder (-1, -1).
        ASSERT_EQ(o.fault, HeldFault::None);
        EXPECT_EQ(o.pixel.row, c.expectedRow);
        // Only the range is checked, not an exact column: longitude has no meaning at a pole, so
        // rounding may decide which column comes out.
        EXPECT_GE(o.pixel.column, 0);
        EXPECT_LT(o.pixel.column, c.width);
    }
}

TEST(MapToSource, PoleSafeArcSinOnlyChangesTheOutOfDomainCase)
{
    // Beyond ±1 by a rounding hair: exactly the arcsine of ±1.
    const Extended above = 1.0L + LDBL_EPSILON;
    EXPECT_EQ(poleSafeArcSin(above), xm::ArcSin(1.0L));
    EXPECT_EQ(poleSafeArcSin(-above), xm::ArcSin(-1.0L));
    EXPECT_EQ(double(poleSafeArcSin(above)), 1.5707963267948966);
    // Inside the domain, both ends included, the guarded arcsine must equal the plain one bit for
    // bit.
    for (Extended z : {-1.0L, -0.75L, -1e-30L, 0.0L, 0.3L, 0.9999999999L, 1.0L})
        EXPECT_EQ(poleSafeArcSin(z), xm::ArcSin(z)) << double(z);
}

TEST(MapToSource, NeighboursOfAPolePixelStayInsideTheDomain)
{
    const MappingSetup setup =
        MappingSetup::from(mappingGeometry(4000), angleInputsFrom(Form::Projection, 4000, "9", "0", "0"));
    // One row up, one row down and one column to the right of the pole pixel (0, 900). The first
    // element names std::pair because the element type of the list is deduced from it.
    for (auto [x, y] : {std::pair{0, 899}, {0, 901}, {1, 900}}) {
        const Extended z = rotatedSine(setup.tilt, columnTerms(setup.geometry.step, setup.sigma, x),
                                       rowTerms(setup.geometry.quarter, y));
        EXPECT_LT(fabsl(z), 1.0L) << x << "," << y; // so the guard cannot touch them
        EXPECT_NO_THROW(MapToSource(setup, x, y));
    }
}

TEST(MapToSource, WithoutTiltEveryPixelTakesItselfOrItsNeighbour)
{
    // All multiples of 4, so the height is exactly twice the quarter and no row is lost to
    // rounding down.
    for (int32_t width : {4, 8, 12, 100, 360, 1024}) {
        const MappingSetup setup =
            MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, 90.0, 0.0, 0.0L));
        const int32_t height = width / 2;
        for (int32_t x = 0; x < width; ++x) {
            EXPECT_EQ(MapToSource(setup, x, 0), (SourcePixel{width / 2, 0})) << width << " x " << x;
            // Row 0 is left out because there the whole row shares the source (width / 2, 0),
            // which the neighbour rule would reject for most columns.
            for (int32_t y = 1; y < height; ++y) {
                const SourcePixel p = MapToSource(setup, x, y);
                // Adding width before the remainder keeps it from going negative: at x = 0 the
                // left neighbour is column width - 1.
                const bool columnOk = p.column == x || p.column == (x + width - 1) % width;
                const bool rowOk = p.row == y || p.row == y - 1;
                if (!columnOk || !rowOk)
                    ADD_FAILURE() << "W " << width << " (" << x << ", " << y << ") -> ("
                                  << p.column << ", " << p.row << ")";
            }
        }
    }
}

TEST(MapToSource, NorthPoleRowIsOnePixelForTiltsNotBelowTheEquator)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(-720.0, 720.0), scr(-720.0, 720.0);
    // Widths 4 to 7 cover each remainder by 4, starting at the smallest width whose quarter is not
    // 0.
    for (int32_t width : {4, 5, 6, 7, 1002, 4096})
        for (double lat : {0.0, 0.1, 27.1, 45.0, 89.9, 90.0, 135.0}) {
            const MappingSetup setup = MappingSetup::from(
                mappingGeometry(width), projectionAngleInputs(width, lat, lon(rng), scr(rng)));
            const SourcePixel first = MapToSource(setup, 0, 0);
            // Compared with column 0 of the same setup, so the test needs no expected pixel for
            // the random longitude and scroll.
            for (int32_t x = 1; x < width; ++x)
                ASSERT_EQ(MapToSource(setup, x, 0), first) << "W " << width << " lat " << lat;
        }
}

TEST(MapToSource, SourcePixelsStayInsideTheTexture)
{
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int32_t> widthOf(4, 9000);
    std::uniform_real_distribution<double> lat(-90.0, 90.0), lon(-1e6, 1e6), scr(-1e4, 1e4);
    // Even 1e15 stays convertible: at W = 9000 the offset is 9000 * 1e15 / 360 = 2.5e16, well
    // below 2^63.
    const double wildLongitudes[] = {0.0, -0.0, -1e-300, -10.0, -359.9, 1e15, -1e15, 123456789.5};
    for (int round = 0; round < 400; ++round) {
        // Every remainder of W by 4, and a few fixed corners among the random angles.
        const int32_t width = round < 8 ? 4 + round : widthOf(rng);
        // Rounds divisible by 7 take an exact pole: round 0 gives -90, round 7 gives +90.
        const double latitude = round % 7 == 0 ? (round % 2 ? 90.0 : -90.0) : lat(rng);
        // Rounds 0, 3, 6 up to 21 walk through the eight fixed longitudes, then round 24 starts
        // again at the first.
        const double longitude = round % 3 == 0 ? wildLongitudes[round / 3 % 8] : lon(rng);
        const MappingSetup setup = MappingSetup::from(mappingGeometry(width),
                                                      projectionAngleInputs(width, latitude, longitude, scr(rng)));
        const int32_t height = width / 2;
        std::uniform_int_distribution<int32_t> xOf(0, width - 1), yOf(0, height - 1);
        for (int i = 0; i < 200; ++i) {
            // The edges first: pole rows, the last row (the south pole for W mod 4 = 2, 3) and last column.
            const int32_t x = i < 4 ? (i % 2 ? width - 1 : 0) : xOf(rng);
            const int32_t y = i < 4 ? (i < 2 ? 0 : height - 1) : yOf(rng);
            const SourcePixel p = MapToSource(setup, x, y);
            if (p.column < 0 || p.column >= width || p.row < 0 || p.row >= height)
                FAIL() << "W " << width << " lat " << latitude << " lon " << longitude << " ("
                       << x << ", " << y << ") -> (" << p.column << ", " << p.row << ")";
        }
    }
}

TEST(MapToSource, WrapColumnKeepsTheSignRuleAndMirrors)
{
    // The remainder is brought into 0 to W - 1 and then mirrored as W - 1 minus it, so 0 gives
    // 4095 and 4095 gives 0.
    EXPECT_EQ(wrapColumn(0, 4096), 4095);
    EXPECT_EQ(wrapColumn(4095, 4096), 0);
    EXPECT_EQ(wrapColumn(4096, 4096), 4095);
    // A negative remainder gets W added first: -15 becomes 4081, and 4095 - 4081 = 14.
    EXPECT_EQ(wrapColumn(-15, 4096), 14);
    EXPECT_EQ(wrapColumn(-4096, 4096), 4095);
    // The value has no positive counterpart in 64 bits, so negating it would overflow. As a
    // multiple of 4096 it leaves remainder 0, hence 4095.
    EXPECT_EQ(wrapColumn(INT64_MIN, 4096), 4095);
    EXPECT_EQ(wrapColumn(INT64_MAX, 1002), 1001 - int32_t(INT64_MAX % 1002));
}
