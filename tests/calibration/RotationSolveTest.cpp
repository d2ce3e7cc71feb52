// The closed-form solve: rotations recovered from synthetic objects, with and
// without noise, near the poles and across the wrap column; the objects that
// fix no rotation; the worked example against the search; an exact
// galactic-to-equatorial sky at 16384 pixels.
#include "SolveTestSupport.h"
#include "calibration/RotationSolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace gyrelle::test {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

enum class Placement {
    Anywhere,            // reference points over the whole image
    NearPoles,           // reference points in the top and bottom three rows
    AcrossReferenceWrap, // reference points within three columns of the wrap column
    AcrossTextureWrap,   // texture points within three columns of the wrap column
};

struct SyntheticCase {
    const char* what;
    int32_t width;
    RotationAngles truth;
    int objects;
    long double noise; // per axis, in texture pixels at the equator
    Placement placement;
};

struct Synthetic {
    std::vector<ObjectPositions> objects;
    Rotation truth;
};

// Moves a direction by a random offset of `noise` pixels per axis, on the sphere.
Direction jittered(const SkySize& size, const Direction& d, long double noise, std::mt19937_64& random)
{
    if (noise == 0)
        return d;
    std::normal_distribution<long double> normal(0, noise * 2 * kPi / size.width);
    // Two unit vectors across d.
    const Direction pole = fabsl(d.z) < 0.9L ? Direction{0, 0, 1} : Direction{1, 0, 0};
    Direction east = {pole.y * d.z - pole.z * d.y, pole.z * d.x - pole.x * d.z, pole.x * d.y - pole.y * d.x};
    const long double e = sqrtl(dot(east, east));
    east = {east.x / e, east.y / e, east.z / e};
    const Direction north = {d.y * east.z - d.z * east.y, d.z * east.x - d.x * east.z, d.x * east.y - d.y * east.x};
    const long double a = normal(random), b = normal(random);
    Direction moved = {d.x + a * east.x + b * north.x, d.y + a * east.y + b * north.y, d.z + a * east.z + b * north.z};
    const long double n = sqrtl(dot(moved, moved));
    return {moved.x / n, moved.y / n, moved.z / n};
}

Synthetic synthesize(const SyntheticCase& c, std::mt19937_64& random)
{
    const SkySize size = skySize(c.width);
    Synthetic s{{}, rotationOfAngles(size, c.truth)};
    std::uniform_real_distribution<long double> column(0, size.width), row(0, size.height), edge(-3, 3),
        poleRow(0, 3);
    for (int i = 0; i < c.objects; ++i) {
        PixelPoint reference{column(random), row(random)};
        if (c.placement == Placement::NearPoles)
            reference.y = i % 2 ? poleRow(random) : size.height - 3 + poleRow(random);
        if (c.placement == Placement::AcrossReferenceWrap) {
            reference.x = edge(random);
            if (reference.x < 0)
                reference.x += size.width;
        }
        if (c.placement == Placement::AcrossTextureWrap) {
            PixelPoint texture{edge(random), row(random)};
            if (texture.x < 0)
                texture.x += size.width;
            reference = referencePointOf(size, apply(inverse(s.truth), textureDirection(size, texture)));
        }
        const Direction sent = jittered(size, apply(s.truth, referenceDirection(size, reference)), c.noise, random);
        s.objects.push_back({texturePointOf(size, sent), reference});
        // The texture point of a direction may be X = W exactly; that is column 0.
        if (s.objects.back().texture.x >= size.width)
            s.objects.back().texture.x -= size.width;
    }
    return s;
}

TEST(RotationSolve, RecoversSyntheticRotations)
{
    const SyntheticCase cases[] = {
        {"two objects", 4096, {27.1L, 122.9L, 347.1L}, 2, 0, Placement::Anywhere},
        {"three objects", 16384, {-40, 10, 200}, 3, 0, Placement::Anywhere},
        {"fifty objects", 65536, {63.2L, 300.25L, 5}, 50, 0, Placement::Anywhere},
        {"near the poles", 16384, {88.5L, 45, 90}, 6, 0, Placement::NearPoles},
        {"near the poles, no tilt", 8192, {90, 33, 0}, 6, 0, Placement::NearPoles},
        {"across the reference wrap", 4096, {12, 359.9L, 0.05L}, 8, 0, Placement::AcrossReferenceWrap},
        {"across the texture wrap", 4096, {-12, 0.05L, 359.9L}, 8, 0, Placement::AcrossTextureWrap},
        {"width 2 mod 4", 1002, {-30, 200, 100}, 5, 0, Placement::Anywhere},
    };
    std::mt19937_64 random(15);
    for (const SyntheticCase& c : cases) {
        const SkySize size = skySize(c.width);
        const Synthetic s = synthesize(c, random);
        const Rotation solved = SolveRotation(size, s.objects);
        EXPECT_LT(equatorPixels(size, rotationDistance(solved, s.truth)), 1e-6L) << c.what;
        const std::vector<long double> residuals = ObjectResiduals(size, solved, s.objects);
        EXPECT_LT(RootMeanSquare(residuals), 1e-6L) << c.what;
    }
}

// Least squares can do no worse than the true rotation on the noisy objects;
// over many objects the RMS is the noise times sqrt(2 (2n − 3) / (2n)) (two
// coordinates per object, three angles fitted), and the rotation is found to
// about the noise over sqrt(n).
TEST(RotationSolve, NoisyObjectsGiveTheExpectedRms)
{
    const SyntheticCase cases[] = {
        {"two objects", 4096, {27.1L, 122.9L, 347.1L}, 2, 0.5L, Placement::Anywhere},
        {"three objects", 16384, {-40, 10, 200}, 3, 0.5L, Placement::Anywhere},
        {"fifty objects", 16384, {63.2L, 300.25L, 5}, 50, 0.3L, Placement::Anywhere},
    };
    std::mt19937_64 random(1515);
    for (const SyntheticCase& c : cases) {
        const SkySize size = skySize(c.width);
        const Synthetic s = synthesize(c, random);
        const Rotation solved = SolveRotation(size, s.objects);
        const long double rms = RootMeanSquare(ObjectResiduals(size, solved, s.objects));
        const long double truthRms = RootMeanSquare(ObjectResiduals(size, s.truth, s.objects));
        EXPECT_LE(rms, truthRms + 1e-9L) << c.what;
        EXPECT_GT(rms, 0) << c.what;
        if (c.objects >= 50) {
            const long double expected = c.noise * sqrtl(2.0L * (2 * c.objects - 3) / (2 * c.objects));
            EXPECT_NEAR(double(rms), double(expected), 0.15 * double(expected)) << c.what;
            EXPECT_LT(equatorPixels(size, rotationDistance(solved, s.truth)), 4 * c.noise / sqrtl(c.objects))
                << c.what;
        }
    }
}

struct DegenerateCase {
    const char* what;
    std::vector<ObjectPositions> objects;
    SolveProblem::Kind kind;
    bool inTexture;
};

TEST(RotationSolve, ObjectsThatFixNoRotationAreRefused)
{
    // W = 4096: texture pixel (100, 700) and (2148, 1347) are antipodes, and so
    // are reference pixels (100, 700) and (2148, 1347): both images count their
    // 2048 rows from pole to pole, row k opposite row 2047 − k.
    const auto pixel = [](int x, int y) { return pixelCentre(x, y); };
    const DegenerateCase cases[] = {
        {"same texture position", {{pixel(100, 700), pixel(5, 6)}, {pixel(100, 700), pixel(900, 800)}},
         SolveProblem::Kind::SameDirection, true},
        {"same reference position", {{pixel(100, 700), pixel(5, 6)}, {pixel(900, 800), pixel(5, 6)}},
         SolveProblem::Kind::SameDirection, false},
        {"opposite texture positions", {{pixel(100, 700), pixel(5, 6)}, {pixel(2148, 1347), pixel(900, 800)}},
         SolveProblem::Kind::OppositeDirection, true},
        {"opposite reference positions", {{pixel(1, 2), pixel(100, 700)}, {pixel(900, 800), pixel(2148, 1347)}},
         SolveProblem::Kind::OppositeDirection, false},
        {"two points of one pole", {{{0, 0}, pixel(5, 6)}, {{2000, 0}, pixel(900, 800)}},
         SolveProblem::Kind::SameDirection, true},
        {"three in line",
         {{pixel(100, 700), pixel(5, 6)}, {pixel(2148, 1347), pixel(900, 800)}, {pixel(100, 700), pixel(50, 60)}},
         SolveProblem::Kind::AllInLine, true},
    };
    for (const DegenerateCase& c : cases) {
        try {
            SolveRotation(skySize(4096), c.objects);
            ADD_FAILURE() << c.what << ": solved";
        } catch (const SolveError& e) {
            EXPECT_EQ(e.problem().kind, c.kind) << c.what;
            EXPECT_EQ(e.problem().inTexture, c.inTexture) << c.what;
            EXPECT_EQ(e.problem().first, 0u) << c.what;
            EXPECT_EQ(e.problem().second, c.objects.size() == 2 ? 1u : 0u) << c.what;
        }
    }
}

// Six objects along three perpendicular axes whose texture directions are the
// mirror image of their reference directions: a whole family of rotations fits
// them alike.
TEST(RotationSolve, AMirrorImageFixesNoRotation)
{
    const SkySize size = skySize(4096);
    // The axes turned off the poles, where the points would sit on an image's edge.
    const Rotation turn = rotationOfAngles(size, {40, 25, 70});
    const Direction axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<ObjectPositions> objects;
    for (const Direction& axis : axes) {
        const Direction d = apply(turn, axis);
        objects.push_back({texturePointOf(size, {d.x, d.y, -d.z}), referencePointOf(size, d)});
    }
    for (ObjectPositions& o : objects)
        if (o.texture.x >= size.width)
            o.texture.x -= size.width;
    try {
        SolveRotation(size, objects);
        ADD_FAILURE() << "solved";
    } catch (const SolveError& e) {
        EXPECT_EQ(e.problem().kind, SolveProblem::Kind::NoUniqueRotation);
    }
}

TEST(RotationSolve, PositionsAndCountsAreCheckedFirst)
{
    const SkySize size = skySize(4096);
    const ObjectPositions good = {pixelCentre(1, 2), pixelCentre(3, 4)};
    struct Case {
        const char* what;
        SkySize size;
        std::vector<ObjectPositions> objects;
        SolveProblem::Kind kind;
        size_t first;
    };
    const Case cases[] = {
        {"one object", size, {good}, SolveProblem::Kind::TooFewObjects, 0},
        {"no objects", size, {}, SolveProblem::Kind::TooFewObjects, 0},
        {"width 3", skySize(3), {good, good}, SolveProblem::Kind::TooNarrowSky, 0},
        {"texture x = W", size, {good, {{4096, 5}, {1, 1}}}, SolveProblem::Kind::TextureOutside, 1},
        {"texture y = H", size, {good, {{5, 2048}, {1, 1}}}, SolveProblem::Kind::TextureOutside, 1},
        {"texture x < 0", size, {{{-0.001L, 5}, {1, 1}}, good}, SolveProblem::Kind::TextureOutside, 0},
        {"reference y < 0", size, {good, {{1, 1}, {5, -1}}}, SolveProblem::Kind::ReferenceOutside, 1},
        {"reference x huge", size, {good, {{1, 1}, {1e300L, 5}}}, SolveProblem::Kind::ReferenceOutside, 1},
    };
    for (const Case& c : cases) {
        try {
            SolveRotation(c.size, c.objects);
            ADD_FAILURE() << c.what << ": solved";
        } catch (const SolveError& e) {
            EXPECT_EQ(e.problem().kind, c.kind) << c.what;
            EXPECT_EQ(e.problem().first, c.first) << c.what;
        }
    }
    // The last pixel's far edge is outside, the point just before it inside.
    EXPECT_NO_THROW(CheckObjectPositions(size, std::vector<ObjectPositions>{
                                                   good, {{4095.999L, 2047.999L}, {0, 0}}}));
}

// The two start objects of the window, read as the search reads them (the
// corner grid, the exact mapping's): the closed form agrees with the search's
// 27.1 122.9 347.1 at one decimal and puts both objects nearer their texture
// pixels' centres than the search's angles do.
TEST(RotationSolve, WorkedExampleAgreesWithTheSearchAndBeatsIt)
{
    const SkySize size = skySize(4096, ReferenceGrid::PixelCorner);
    const std::vector<ObjectPositions> objects = {{pixelCentre(2964, 1384), pixelCentre(1085, 1810)},
                                                  {pixelCentre(669, 1269), pixelCentre(1926, 554)}};
    const Rotation solved = SolveRotation(size, objects);
    const RotationAngles angles = anglesOfRotation(size, solved);
    EXPECT_NEAR(double(angles.latitude), 27.1, 0.05);
    EXPECT_NEAR(double(angles.longitude), 122.9, 0.05);
    EXPECT_NEAR(double(angles.scroll), 347.1, 0.05);

    const std::vector<long double> closed = ObjectResiduals(size, solved, objects);
    const std::vector<long double> searched =
        ObjectResiduals(size, rotationOfAngles(size, {27.1L, 122.9L, 347.1L}), objects);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_LT(closed[i], searched[i]) << "object " << i + 1;
}

// Five objects at their catalogue equatorial positions, carried into galactic
// coordinates by the standard rotation. The texture is galactic (l = 180° −
// 360° X / W, b = 90° − 180° Y / H), the reference equatorial in the same
// layout, as any map of the sky would draw them. Positions are given to a
// hundredth of a pixel.
TEST(RotationSolve, GalacticSkyAt16384)
{
    const SkySize size = skySize(16384);
    // Equatorial to galactic (J2000).
    const long double g[3][3] = {{-0.0548755604162154L, -0.8734370902348850L, -0.4838350155487132L},
                                 {+0.4941094278755837L, -0.4448296299600112L, +0.7469822444972189L},
                                 {-0.8676661490190047L, -0.1980763734312015L, +0.4559837761750669L}};
    struct Star {
        const char* name;
        long double rightAscension, declination; // degrees
    };
    const Star stars[] = {{"Tarantula", 84.6766L, -69.1006L}, {"M31", 10.6847L, 41.2690L},
                          {"Sirius", 101.2872L, -16.7161L},   {"Polaris", 37.9546L, 89.2641L},
                          {"Sgr A*", 266.4168L, -29.0078L}};
    const long double degree = kPi / 180;
    const auto hundredths = [](long double v) { return roundl(v * 100) / 100; };
    std::vector<ObjectPositions> objects;
    for (const Star& s : stars) {
        const long double a = s.rightAscension * degree, d = s.declination * degree;
        const long double e[3] = {cosl(d) * cosl(a), cosl(d) * sinl(a), sinl(d)};
        long double v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = g[i][0] * e[0] + g[i][1] * e[1] + g[i][2] * e[2];
        const long double l = atan2l(v[1], v[0]) / degree, b = asinl(v[2]) / degree;
        const auto column = [&](long double longitude) {
            const long double x = fmodl((180 - longitude) / 360 * size.width + 2 * size.width, size.width);
            return x;
        };
        const PixelPoint texture{hundredths(column(l)), hundredths((90 - b) / 180 * size.height)};
        const PixelPoint reference{hundredths(column(s.rightAscension)),
                                   hundredths((90 - s.declination) / 180 * size.height)};
        objects.push_back({texture, reference});
    }
    const Rotation solved = SolveRotation(size, objects);
    const long double rms = RootMeanSquare(ObjectResiduals(size, solved, objects));
    EXPECT_LT(rms, 0.01L);

    // The same rotation as the matrix between the two frames.
    const Rotation halfTurn = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    Rotation truth{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            truth.m[i][j] = halfTurn.m[i][i] * g[i][j] * halfTurn.m[j][j];
    EXPECT_LT(equatorPixels(size, rotationDistance(solved, truth)), 0.01L);

    // The tilt is the declination of the galactic north pole, 27.12825°; the
    // longitude is the galactic longitude of the north celestial pole,
    // 122.93192°, and the scroll 180° less the pole's right ascension,
    // 192.85948°, in a turn.
    const RotationAngles angles = anglesOfRotation(size, solved);
    EXPECT_NEAR(double(angles.latitude), 27.12825, 2e-4);
    EXPECT_NEAR(double(angles.longitude), 122.93192, 3e-4);
    EXPECT_NEAR(double(angles.scroll), 347.14052, 3e-4);
    RecordProperty("rms_px", std::to_string(double(rms)));

    // Read as Project's nearest output, the same reference is half a pixel off
    // on both axes, which no rotation absorbs.
    const SkySize corner = skySize(16384, ReferenceGrid::PixelCorner);
    EXPECT_GT(RootMeanSquare(ObjectResiduals(corner, SolveRotation(corner, objects), objects)), 0.2L);
}

} // namespace
} // namespace gyrelle::test
