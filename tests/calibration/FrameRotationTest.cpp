// The rotations between named sky frames, held to published numbers worked
// out here from the catalogues' own figures, not from the code's.
#include "calibration/FrameRotation.h"
#include "calibration/Rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace gyrelle::test {
namespace {

constexpr long double kDegree = std::numbers::pi_v<long double> / 180;

Direction at(long double longitudeDegrees, long double latitudeDegrees)
{
    const long double lon = longitudeDegrees * kDegree, lat = latitudeDegrees * kDegree;
    return {cosl(lat) * cosl(lon), cosl(lat) * sinl(lon), sinl(lat)};
}

// Degrees between two directions.
long double apart(const Direction& a, const Direction& b) { return angleBetween(a, b) / kDegree; }

constexpr SkyFrame kFrames[] = {SkyFrame::Equatorial, SkyFrame::Galactic, SkyFrame::Ecliptic,
                                SkyFrame::Supergalactic};

TEST(FrameRotation, GalacticMatchesTheHipparcosMatrixEntryForEntry)
{
    // ESA SP-1200 vol. 1, eq. 1.5.11: the rows are the galactic axes in ICRS
    // coordinates, i.e. the rotation carrying equatorial coordinates onto
    // galactic ones.
    constexpr long double published[3][3] = {
        {-0.0548755604162154L, -0.8734370902348850L, -0.4838350155487132L},
        {+0.4941094278755837L, -0.4448296299600112L, +0.7469822444972189L},
        {-0.8676661490190047L, -0.1980763734312015L, +0.4559837761750669L}};
    const Rotation r = frameRotation(SkyFrame::Galactic, SkyFrame::Equatorial);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(double(r.m[i][j]), double(published[i][j]), 2e-16) << i << ' ' << j;
}

// Where each frame puts directions the catalogues give: (frame, lon, lat) in
// one frame against (frame, lon, lat) in the other.
struct KnownPlace {
    const char* what;
    SkyFrame aFrame;
    long double aLon, aLat;
    SkyFrame bFrame;
    long double bLon, bLat;
    long double toleranceDegrees;
};

TEST(FrameRotation, PolesNodesAndCentresLandWhereTheCataloguesPutThem)
{
    constexpr long double obliquity = 84381.406L / 3600;
    const KnownPlace places[] = {
        // The defining values themselves, exactly.
        {"north galactic pole", SkyFrame::Equatorial, 192.85948L, 27.12825L, SkyFrame::Galactic, 0, 90, 1e-12L},
        {"north celestial pole", SkyFrame::Equatorial, 0, 90, SkyFrame::Galactic, 122.93192L, 27.12825L, 1e-12L},
        {"ascending node", SkyFrame::Equatorial, 192.85948L + 90, 0, SkyFrame::Galactic, 122.93192L - 90, 0, 1e-12L},
        {"ecliptic pole", SkyFrame::Equatorial, 270, 90 - obliquity, SkyFrame::Ecliptic, 0, 90, 1e-12L},
        {"equinox", SkyFrame::Equatorial, 0, 0, SkyFrame::Ecliptic, 0, 0, 1e-12L},
        {"supergalactic pole", SkyFrame::Galactic, 47.37L, 6.32L, SkyFrame::Supergalactic, 0, 90, 1e-12L},
        {"supergalactic zero", SkyFrame::Galactic, 137.37L, 0, SkyFrame::Supergalactic, 0, 0, 1e-12L},
        // Printed to 5 decimals in the Hipparcos introduction (§ 1.5.3).
        {"galactic centre", SkyFrame::Equatorial, 266.40499L, -28.93617L, SkyFrame::Galactic, 0, 0, 1e-5L},
        // astropy 5.2, which goes through FK5 and its frame bias, so agrees
        // to some 0.02":
        //   v = SkyCoord(ra=279.23473479*u.deg, dec=38.78368896*u.deg)
        //   v.galactic; v.transform_to(BarycentricMeanEcliptic())
        //   SkyCoord(l=283.77762*u.deg, b=74.49085*u.deg, frame='galactic').supergalactic
        {"Vega", SkyFrame::Equatorial, 279.23473479L, 38.78368896L, SkyFrame::Galactic, 67.44820814L,
         19.23725227L, 3e-5L},
        {"Vega", SkyFrame::Equatorial, 279.23473479L, 38.78368896L, SkyFrame::Ecliptic, 285.31639537L,
         61.73285370L, 3e-5L},
        {"Virgo", SkyFrame::Galactic, 283.77762L, 74.49085L, SkyFrame::Supergalactic, 102.88080556L,
         -2.34811858L, 3e-5L},
    };
    for (const KnownPlace& p : places) {
        // The rotation from b to a carries b's coordinates onto a's.
        const Direction mapped = apply(frameRotation(p.aFrame, p.bFrame), at(p.bLon, p.bLat));
        EXPECT_LT(apart(mapped, at(p.aLon, p.aLat)), p.toleranceDegrees) << p.what;
        const Direction back = apply(frameRotation(p.bFrame, p.aFrame), at(p.aLon, p.aLat));
        EXPECT_LT(apart(back, at(p.bLon, p.bLat)), p.toleranceDegrees) << p.what;
    }
}

TEST(FrameRotation, ThereAndBackIsTheIdentityAndTheAnglesAreTheRotation)
{
    const SkySize size = skySize(4096);
    for (const SkyFrame a : kFrames)
        for (const SkyFrame b : kFrames) {
            const Rotation there = frameRotation(a, b), back = frameRotation(b, a);
            for (const Direction d : {at(0, 0), at(90, 0), at(0, 90), at(123.4L, -56.7L)})
                EXPECT_LT(apart(apply(back, apply(there, d)), d), 1e-15L) << int(a) << ' ' << int(b);
            // The three angles give back the very rotation between maps, and
            // b → a's angles undo a → b's.
            const RotationAngles angles = frameAngles(a, b);
            EXPECT_LT(rotationDistance(rotationOfAngles(size, angles), mapRotation(a, b)), 1e-17L);
            const Rotation roundTrip = rotationOfAngles(size, frameAngles(b, a));
            EXPECT_LT(rotationDistance(rotationOfAngles(size, angles), inverse(roundTrip)), 1e-17L);
        }
}

TEST(FrameRotation, GalacticToEquatorialIsTheSampleSkysTurn)
{
    // On maps with longitude 0 in the middle, the three angles are the
    // classical ones: the celestial pole's galactic latitude and longitude,
    // and half a turn less the galactic pole's right ascension.
    const RotationAngles a = frameAngles(SkyFrame::Galactic, SkyFrame::Equatorial);
    EXPECT_NEAR(double(a.latitude), 27.12825, 1e-12);
    EXPECT_NEAR(double(a.longitude), 122.93192, 1e-12);
    EXPECT_NEAR(double(a.scroll), 540 - 192.85948, 1e-12);
    // What compute finds on the sample sky (27.1 122.9 347.1) and solve to
    // six decimals (27.129918 122.884539 347.183972), up to how well the
    // sample's objects were placed.
    EXPECT_NEAR(double(a.latitude), 27.129918, 0.01);
    EXPECT_NEAR(double(a.longitude), 122.884539, 0.06);
    EXPECT_NEAR(double(a.scroll), 347.183972, 0.06);

    // The same turn in the other direction: the galactic pole's place on an
    // equatorial map.
    const RotationAngles back = frameAngles(SkyFrame::Equatorial, SkyFrame::Galactic);
    EXPECT_NEAR(double(back.latitude), 27.12825, 1e-12);
    EXPECT_NEAR(double(back.longitude), 192.85948, 1e-12);
    EXPECT_NEAR(double(back.scroll), 180 - 122.93192, 1e-12);
}

} // namespace
} // namespace gyrelle::test
