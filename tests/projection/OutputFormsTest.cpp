// The geometry of the cube faces and dome frames: each form's pixel →
// direction, its inverse, its derivatives, and the turn onto the texture,
// which must put a direction where the equirectangular sampling map puts it.
#include "projection/filters/SamplingMap.h"
#include "projection/forms/CubeFaces.h"
#include "projection/forms/DomeFrame.h"
#include "projection/forms/FormMapping.h"
#include "projection/forms/OutputSky.h"
#include "FilterSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace gyrelle {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180;

Vec3 randomDirection(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(-1, 1);
    for (;;) {
        const Vec3 v{unit(random), unit(random), unit(random)};
        const double n = length(v);
        if (n > 0.1 && n <= 1) return (1 / n) * v;
    }
}

double angleBetween(Vec3 a, Vec3 b) { return std::atan2(length(cross(a, b)), dot(a, b)); }

struct Frame {
    const char* preset;
    CubeUp up;
};
const Frame kFrames[] = {{"opengl", CubeUp::Z}, {"opengl", CubeUp::Y}, {"lh", CubeUp::Y}, {"lh", CubeUp::Z}};

CubeFrame frameOf(const Frame& f) { return {CubePresetNamed(f.preset)->handedness, f.up}; }

// direction → face pixel → direction, for every convention: the face and
// pixel found from a direction show that direction again.
TEST(CubeFaces, DirectionToFacePixelAndBack)
{
    std::mt19937_64 random(23);
    constexpr int32_t n = 64;
    for (const Frame& f : kFrames) {
        SCOPED_TRACE(std::string(f.preset) + (f.up == CubeUp::Z ? " z up" : " y up"));
        const CubeFrame frame = frameOf(f);
        for (int k = 0; k < 2000; ++k) {
            const Vec3 sky = randomDirection(random);
            const FacePosition at = FaceOfDirection(frame.engineOfSky(sky));
            ASSERT_LE(std::fabs(at.a), 1 + 1e-12);
            ASSERT_LE(std::fabs(at.b), 1 + 1e-12);
            const CubeFacePicture face(frame, at.face, n);
            const double ox = (at.a + 1) * n / 2, oy = (at.b + 1) * n / 2;
            ASSERT_LT(angleBetween(face.at(ox, oy).at, sky), 1e-12);
            // The pixel under it, and its centre's direction back to that pixel.
            const int32_t px = std::min(int32_t(ox), n - 1), py = std::min(int32_t(oy), n - 1);
            const FacePosition back = FaceOfDirection(frame.engineOfSky(face.at(px + 0.5, py + 0.5).at));
            EXPECT_EQ(back.face, at.face);
            EXPECT_EQ(int32_t((back.a + 1) * n / 2), px);
            EXPECT_EQ(int32_t((back.b + 1) * n / 2), py);
        }
    }
}

// The two pixels either side of every face edge are one pixel apart on the
// sphere at most: faces meet, never overlap or leave a gap, whatever the
// convention (the engine axes only relabel them).
TEST(CubeFaces, NeighbouringEdgePixelsTouch)
{
    constexpr int32_t n = 32;
    for (const Frame& f : kFrames) {
        const CubeFrame frame = frameOf(f);
        for (const CubeFace face : kCubeFaces) {
            const CubeFacePicture picture(frame, face, n);
            for (int32_t i = 0; i < n; ++i) {
                // The edge pixel's centre pushed one pixel outward lands on the neighbour.
                const struct { double x, y, dx, dy; } edges[] = {
                    {0.5, i + 0.5, -1, 0}, {n - 0.5, i + 0.5, 1, 0}, {i + 0.5, 0.5, 0, -1}, {i + 0.5, n - 0.5, 0, 1}};
                for (const auto& e : edges) {
                    const Vec3 beyond = picture.at(e.x + e.dx, e.y + e.dy).at;
                    const FacePosition there = FaceOfDirection(frame.engineOfSky(beyond));
                    ASSERT_NE(there.face, face);
                    const CubeFacePicture neighbour(frame, there.face, n);
                    const int32_t nx = std::clamp(int32_t((there.a + 1) * n / 2), 0, n - 1);
                    const int32_t ny = std::clamp(int32_t((there.b + 1) * n / 2), 0, n - 1);
                    const double gap = angleBetween(picture.at(e.x, e.y).at, neighbour.at(nx + 0.5, ny + 0.5).at);
                    EXPECT_LT(gap, 1.5 * (kPi / 2) / n);
                }
            }
        }
    }
}

// The derivatives a face and a frame give are those of their directions.
TEST(OutputForms, DerivativesAreTheDirectionsOwn)
{
    const CubeFacePicture face(CubeFrame{CubeHandedness::Left, CubeUp::Y}, CubeFace::NegY, 40);
    const DomeFramePicture dome(DomeView{50, 220, 25, 70});
    const PixelDirections* pictures[] = {&face, &dome};
    for (const PixelDirections* picture : pictures)
        for (double ox : {0.5, 7.25, 19.5, 33.75})
            for (double oy : {0.5, 12.5, 25.0, 38.5}) {
                const SkyPoint p = picture->at(ox, oy);
                const double h = 1e-5;
                const Vec3 dx = (1 / (2 * h)) * (picture->at(ox + h, oy).at - picture->at(ox - h, oy).at);
                const Vec3 dy = (1 / (2 * h)) * (picture->at(ox, oy + h).at - picture->at(ox, oy - h).at);
                EXPECT_NEAR(length(p.alongX - dx), 0, 1e-7) << ox << " " << oy;
                EXPECT_NEAR(length(p.alongY - dy), 0, 1e-7) << ox << " " << oy;
                EXPECT_NEAR(length(p.at), 1, 1e-14);
            }
}

// A direction lands where the equirectangular sampling map puts the
// equirectangular pixel showing it, footprint included (up to the footprint
// sides' signs): one rotation for every form.
TEST(OutputForms, DirectionMapAgreesWithTheSamplingMap)
{
    const SkyGrid texture{720, 360}, output{300, 150};
    for (const auto& angles : {std::array<double, 3>{27.1, 122.9, 347.1}, {90, 0, 0}, {-40, 10, 200}, {5, 300, 33}}) {
        const MappingSetup setup = test::rotation(texture.width, angles[0], angles[1], angles[2]);
        const SamplingMap sampling(setup, texture, output);
        const DirectionMap directions(setup, texture);
        for (double ox : {0.5, 17.5, 150.25, 299.5})
            for (double oy : {0.5, 40.5, 75.0, 149.5}) {
                const TexturePoint want = sampling.map(ox, oy);
                const double step = 1e-4;
                const Vec3 d = EquirectDirection(ox, oy, output);
                Footprint f;
                const SkyPoint p{d, (1 / (2 * step)) * (EquirectDirection(ox + step, oy, output) - EquirectDirection(ox - step, oy, output)),
                                 (1 / (2 * step)) * (EquirectDirection(ox, oy + step, output) - EquirectDirection(ox, oy - step, output))};
                const TexturePoint got = directions.map(p, f);
                const double dx = std::remainder(got.x - want.x, texture.width);
                EXPECT_NEAR(dx, 0, 1e-8) << ox << " " << oy;
                EXPECT_NEAR(got.y, want.y, 1e-8);
                const Footprint g = sampling.footprint(ox, oy);
                EXPECT_NEAR(std::fabs(f.ax), std::fabs(g.ax), 1e-5);
                EXPECT_NEAR(std::fabs(f.ay), std::fabs(g.ay), 1e-5);
                EXPECT_NEAR(std::fabs(f.bx), std::fabs(g.bx), 1e-5);
                EXPECT_NEAR(std::fabs(f.by), std::fabs(g.by), 1e-5);
                // The texture's own sky shows the direction where the texture has it.
                const TexturePoint own = EquirectPosition(directions.textureSky(d), texture);
                EXPECT_NEAR(std::remainder(own.x - want.x, texture.width), 0, 1e-8);
                EXPECT_NEAR(own.y, want.y, 1e-8);
                const TexturePoint inverse = EquirectPosition(d, output);
                EXPECT_NEAR(std::remainder(inverse.x - ox, output.width), 0, 1e-9);
                EXPECT_NEAR(inverse.y, oy, 1e-9);
            }
    }
}

// The four-at-a-time paths (a face's rows as lines, a frame's directions
// one by one) put every centre where the pixel-by-pixel path does.
TEST(OutputForms, FastRowsAgreeWithThePixelByPixelMapping)
{
    const SkyGrid texture{1000, 500};
    const DirectionMap directions(test::rotation(texture.width, 27.1, 122.9, 347.1), texture);
    const CubeFacePicture face(CubeFrame{CubeHandedness::Right, CubeUp::Y}, CubeFace::NegZ, 77);
    const DomeFramePicture dome(DomeView{77, 250, 10, 33});
    for (const PixelDirections* picture : {static_cast<const PixelDirections*>(&face), static_cast<const PixelDirections*>(&dome)}) {
        const FormMapping mapping(*picture, directions);
        for (int32_t y : {0, 13, 38, 76}) {
            double fx[77], fy[77], sx[77], sy[77];
            Footprint f[77];
            mapping.mapColumns(y, 3, 70, fx, fy);
            mapping.mapColumns(y, 3, 70, sx, sy, f);
            for (int i = 0; i < 70; ++i) {
                EXPECT_NEAR(std::remainder(fx[i] - sx[i], texture.width), 0, 1e-6) << y << " " << i;
                EXPECT_NEAR(fy[i], sy[i], 1e-6) << y << " " << i;
                EXPECT_GE(fx[i], 0);
                EXPECT_LT(fx[i], texture.width);
            }
        }
    }
}

// A face's footprints come a row at a time from its unnormalised directions
// (FormMapping::mapColumns): each agrees with the footprint of the pixel's
// own unit direction and its derivatives, on every face of every
// convention, under turns that put the texture's poles on faces' middles
// (90 0 0: the pole on +Z or +Y of the engine) and on their edges.
TEST(OutputForms, RowFootprintsAgreeWithThePixelByPixelFootprints)
{
    const SkyGrid texture{800, 400};
    const CubeFrame frames[] = {{CubeHandedness::Right, CubeUp::Z}, {CubeHandedness::Right, CubeUp::Y},
                                {CubeHandedness::Left, CubeUp::Y}, {CubeHandedness::Left, CubeUp::Z}};
    for (const auto& angles : {std::array<double, 3>{27.1, 122.9, 347.1}, {90, 0, 0}, {45, 45, 0}}) {
        const DirectionMap directions(test::rotation(texture.width, angles[0], angles[1], angles[2]), texture);
        for (const CubeFrame& frame : frames)
            for (const CubeFace face : kCubeFaces) {
                constexpr int32_t n = 90;
                const CubeFacePicture picture(frame, face, n);
                const FormMapping mapping(picture, directions);
                for (int32_t y : {0, 1, 44, 45, 88, 89}) {
                    double tx[n], ty[n];
                    Footprint got[n];
                    mapping.mapColumns(y, 0, n, tx, ty, got);
                    for (int32_t x = 0; x < n; ++x) {
                        SCOPED_TRACE(::testing::Message() << angles[0] << " " << int(face) << " " << x << " " << y);
                        Footprint want;
                        const TexturePoint at = directions.map(picture.at(x + 0.5, y + 0.5), want);
                        EXPECT_NEAR(std::remainder(tx[x] - at.x, texture.width), 0, 1e-6);
                        EXPECT_NEAR(ty[x], at.y, 1e-6);
                        const double size = std::max({std::fabs(want.ax), std::fabs(want.ay), std::fabs(want.bx),
                                                      std::fabs(want.by), 1.0});
                        EXPECT_NEAR(got[x].ax, want.ax, 1e-9 * size);
                        EXPECT_NEAR(got[x].ay, want.ay, 1e-9 * size);
                        EXPECT_NEAR(got[x].bx, want.bx, 1e-9 * size);
                        EXPECT_NEAR(got[x].by, want.by, 1e-9 * size);
                    }
                }
            }
    }
}

// A frame's footprints are taken four at a time: the very bits footprint()
// gives point by point, at a texture pole (the frame's centre on it, under
// 90 0 0) and elsewhere.
TEST(OutputForms, FootprintsFourAtATimeAreThoseOneByOne)
{
    const SkyGrid texture{640, 320};
    const DomeFramePicture dome(DomeView{64, 200, 15, 40});
    for (const auto& angles : {std::array<double, 3>{27.1, 122.9, 347.1}, {90, 0, 0}}) {
        const DirectionMap directions(test::rotation(texture.width, angles[0], angles[1], angles[2]), texture);
        for (int32_t y : {0, 20, 31, 32, 63}) {
            SkyPoint points[64];
            for (int32_t x = 0; x < 64; ++x) points[x] = dome.at(x + 0.5, y + 0.5);
            Footprint got[64];
            directions.footprints(points, 63, got);
            for (int32_t x = 0; x < 63; ++x) {
                Footprint want;
                directions.footprint(points[x], want);
                EXPECT_EQ(got[x].ax, want.ax) << angles[0] << " " << x << " " << y;
                EXPECT_EQ(got[x].ay, want.ay) << angles[0] << " " << x << " " << y;
                EXPECT_EQ(got[x].bx, want.bx) << angles[0] << " " << x << " " << y;
                EXPECT_EQ(got[x].by, want.by) << angles[0] << " " << x << " " << y;
            }
        }
    }
}

// A dome frame: the centre looks at the zenith it was given, the rim lies at
// half the field from it, the bottom of the frame is the front and its right
// the audience's right; outside the circle is outside.
TEST(DomeFrame, CentreRimFrontAndRight)
{
    struct Case {
        double fov, tilt, azimuth;
    };
    for (const Case c : {Case{180, 0, 0}, Case{180, 30, 0}, Case{240, 15, 90}, Case{360, 0, 45}, Case{90, -20, 200}}) {
        constexpr int32_t d = 200;
        const DomeFramePicture dome(DomeView{d, c.fov, c.tilt, c.azimuth});
        // Independently: the front on the horizon, azimuth degrees to the
        // right of the sky's +X (right of +X is −Y), tilted up by nothing;
        // the zenith the pole tipped tilt degrees towards it.
        const double a = c.azimuth * kDegree, t = c.tilt * kDegree;
        const Vec3 ahead{std::cos(a), -std::sin(a), 0};
        const Vec3 zenith{std::sin(t) * ahead.x, std::sin(t) * ahead.y, std::cos(t)};
        EXPECT_LT(angleBetween(dome.at(d / 2.0, d / 2.0).at, zenith), 1e-12);
        const double rim = c.fov / 2 * kDegree;
        // Bottom middle of the frame: the front, rim degrees from the zenith.
        const Vec3 bottom = dome.at(d / 2.0, d).at;
        EXPECT_NEAR(angleBetween(bottom, zenith), rim, 1e-9);
        if (c.fov < 360) {
            const Vec3 frontAtRim = std::cos(rim) * zenith + std::sin(rim) * (std::cos(t) * ahead - std::sin(t) * Vec3{0, 0, 1});
            EXPECT_LT(angleBetween(bottom, frontAtRim), 1e-9);
            // The right edge's middle is to the right of a viewer facing front: ahead × pole.
            const Vec3 right = cross(ahead, Vec3{0, 0, 1});
            EXPECT_LT(angleBetween(dome.at(d, d / 2.0).at, std::cos(rim) * zenith + std::sin(rim) * right), 1e-9);
        }
        // Equal steps from the centre are equal angles (equidistant).
        EXPECT_NEAR(angleBetween(dome.at(d / 2.0 + d / 8.0, d / 2.0).at, zenith), rim / 4, 1e-9);
        EXPECT_TRUE(dome.inside(d / 2, d / 2));
        EXPECT_FALSE(dome.inside(0, 0));
        EXPECT_FALSE(dome.inside(d - 1, d - 1));
        for (int32_t y = 0; y < d; y += 7) {
            int32_t first, end;
            dome.insideColumns(y, first, end);
            for (int32_t x = 0; x < d; ++x) EXPECT_EQ(dome.inside(x, y), x >= first && x < end) << x << " " << y;
        }
    }
}

TEST(CubeFaces, NamesLayoutsAndCells)
{
    for (const std::string_view name : {"separate", "6x1", "1x6", "3x2", "cross"}) {
        const std::optional<CubeLayout> layout = CubeLayoutNamed(name);
        ASSERT_TRUE(layout) << name;
        EXPECT_EQ(CubeLayoutName(*layout), name);
        // Each face in exactly one cell.
        const CellCount cells = CubeLayoutCells(*layout);
        int seen[6] = {};
        for (int32_t r = 0; r < cells.down; ++r)
            for (int32_t c = 0; c < cells.across; ++c)
                if (const auto face = CubeLayoutFace(*layout, c, r)) ++seen[size_t(*face)];
        for (int k = 0; k < 6; ++k) EXPECT_EQ(seen[k], *layout == CubeLayout::Separate ? (k == 0) : 1) << name;
    }
    EXPECT_FALSE(CubeLayoutNamed("2x3"));
    EXPECT_FALSE(CubePresetNamed("OpenGL"));
    EXPECT_EQ(CubePresetNamed("vulkan")->handedness, CubeHandedness::Right);
    EXPECT_EQ(CubePresetNamed("unity")->defaultUp, CubeUp::Y);
}

} // namespace
} // namespace gyrelle
