// Cube maps and dome frames, file to file through render::project: where
// known stars land on the faces of each convention (worked out here from the
// graphics libraries' own face table, not from the face code), flat skies
// staying flat under every filter, smooth skies without seams at face
// edges, layouts holding the very faces the six files hold.
#include "render/ProjectRoute.h"

#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "projection/filters/FilterSampler.h"
#include "projection/forms/CubeFaces.h"
#include "projection/forms/CubeTexture.h"
#include "projection/forms/DomeFrame.h"
#include "projection/forms/OutputSky.h"
#include "../imagefiles/RasterSamples.h"
#include "../platform/TempFolder.h"
#include "../projection/FilterSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <cstring>

namespace gyrelle::render {
namespace {

using imagefiles::ColourModel;
using imagefiles::Raster;
using imagefiles::RasterForm;
using imagefiles::SampleKind;

constexpr double kDegree = 3.141592653589793 / 180;

Raster readFile(const std::string& name) { return imagefiles::openImage(name)->read(); }

Projection projectionWith(FilterKind filter, double lat, double lon, double scroll)
{
    Projection p;
    p.filter = filter;
    p.mappingFor = [=](int32_t width) { return test::rotation(width, lat, lon, scroll); };
    return p;
}

// Equatorial sky as the sample reference draws it: right ascension 180° at
// the left edge, falling to the right; declination 90° at the top.
Vec3 equatorial(double ra, double dec)
{
    return {std::cos(dec * kDegree) * std::cos(ra * kDegree), std::cos(dec * kDegree) * std::sin(ra * kDegree),
            std::sin(dec * kDegree)};
}

struct Landmark {
    const char* name;
    double ra, dec;
};
const Landmark kLandmarks[] = {
    {"galactic centre", 266.405, -28.936}, {"north celestial pole", 0, 90},    {"Sirius", 101.287, -16.716},
    {"Vega", 279.235, 38.784},             {"Betelgeuse", 88.793, 7.407},      {"Canopus", 95.988, -52.696},
};

struct Convention {
    const char* preset;
    const char* up;
    // The engine's axes as directions of the equatorial sky (right ascension, declination).
    double axes[3][2];
};
const Convention kConventions[] = {
    {"opengl", "z", {{0, 0}, {90, 0}, {0, 90}}},
    {"opengl", "y", {{270, 0}, {0, 90}, {180, 0}}},
    {"lh", "y", {{270, 0}, {0, 90}, {0, 0}}},
    {"lh", "z", {{0, 0}, {270, 0}, {0, 90}}},
};

struct FacePixel {
    int face; // 0 … 5: +X −X +Y −Y +Z −Z
    int x, y;
};

// The cube-map lookup engines and graphics APIs make, worked out apart from
// the face code: the major axis picks the face, then sc, tc, and
// s = (sc / |ma| + 1) / 2 along the image's columns, t along its rows from
// the top.
FacePixel lookUp(Vec3 r, int n)
{
    const double ax = std::fabs(r.x), ay = std::fabs(r.y), az = std::fabs(r.z);
    int face;
    double sc, tc, ma;
    if (ax >= ay && ax >= az) {
        face = r.x > 0 ? 0 : 1;
        sc = r.x > 0 ? -r.z : r.z;
        tc = -r.y;
        ma = ax;
    } else if (ay >= az) {
        face = r.y > 0 ? 2 : 3;
        sc = r.x;
        tc = r.y > 0 ? r.z : -r.z;
        ma = ay;
    } else {
        face = r.z > 0 ? 4 : 5;
        sc = r.z > 0 ? r.x : -r.x;
        tc = -r.y;
        ma = az;
    }
    const double s = (sc / ma + 1) / 2, t = (tc / ma + 1) / 2;
    return {face, std::min(int(s * n), n - 1), std::min(int(t * n), n - 1)};
}

// Each landmark, alone as a small bright spot on a dark equatorial sky,
// turned into six faces of each convention: the brightest face pixel is
// where the lookup above puts its direction (one pixel either way: the spot
// spreads over its neighbours).
TEST(CubeForms, LandmarksLandWhereTheConventionsPutThem)
{
    const test::TempFolder folder;
    constexpr uint32_t w = 720, h = 360;
    constexpr int n = 48;
    for (const Landmark& mark : kLandmarks) {
        Raster sky = Raster::uninitialised(imagefiles::testing::FormOf(w, h, ColourModel::Grey, 8));
        const Vec3 at = equatorial(mark.ra, mark.dec);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const Vec3 d = equatorial(180 - 360.0 * (x + 0.5) / w, 90 - 180.0 * (y + 0.5) / h);
                const double angle = std::acos(std::clamp(dot(d, at), -1.0, 1.0)) / kDegree;
                sky.row(y)[x] = uint8_t(std::lround(250 * std::exp(-angle * angle / (2 * 0.8 * 0.8))));
            }
        const std::string texture = folder / "sky.png";
        imagefiles::writeImageFile(texture, sky);
        for (const Convention& c : kConventions) {
            SCOPED_TRACE(std::string(mark.name) + ", " + c.preset + " " + c.up + " up");
            Projection p = projectionWith(FilterKind::Bilinear, 90, 0, 0);
            CubeOutput cube;
            cube.size = n;
            cube.preset = *CubePresetNamed(c.preset);
            cube.up = std::string(c.up) == "z" ? CubeUp::Z : CubeUp::Y;
            p.cube = cube;
            TextureSource source = TextureSource::open(texture);
            EXPECT_EQ(project(source, {folder / "cube.png", {}}, p), Route::CubeFaces);
            FacePixel brightest{-1, 0, 0};
            int best = -1;
            const std::vector<std::string> names = CubeFileNames(folder / "cube.png", cube);
            for (int f = 0; f < 6; ++f) {
                const Raster face = readFile(names[size_t(f)]);
                ASSERT_EQ(face.width(), uint32_t(n));
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < n; ++x)
                        if (face.row(uint32_t(y))[x] > best) {
                            best = face.row(uint32_t(y))[x];
                            brightest = {f, x, y};
                        }
            }
            Vec3 engine{};
            double* axis[3] = {&engine.x, &engine.y, &engine.z};
            for (int k = 0; k < 3; ++k) *axis[k] = dot(at, equatorial(c.axes[k][0], c.axes[k][1]));
            const FacePixel want = lookUp(engine, n);
            EXPECT_EQ(brightest.face, want.face);
            EXPECT_NEAR(brightest.x, want.x, 1);
            EXPECT_NEAR(brightest.y, want.y, 1);
        }
    }
}

double sampleOf(const Raster& r, uint32_t x, uint32_t y, int k)
{
    const uint8_t* p = r.row(y) + size_t(x) * size_t(r.layout().bytesPerPixel()) + size_t(k) * size_t(r.layout().bytesPerSample());
    if (r.layout().kind == SampleKind::Float) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    if (r.layout().bitsPerSample == 16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return *p;
}

const FilterKind kFilters[] = {FilterKind::Nearest, FilterKind::Bilinear, FilterKind::Bicubic, FilterKind::Lanczos3,
                               FilterKind::Area};

// A flat sky gives flat faces and a flat frame under every filter, at every
// face pixel and every frame pixel inside the circle, at 8 bits and in
// float; outside the circle a PNG is transparent, and the cross's empty
// cells are black.
TEST(CubeForms, FlatSkyGivesFlatFacesAndFrames)
{
    const test::TempFolder folder;
    Raster rgb = Raster::uninitialised(imagefiles::testing::FormOf(96, 48, ColourModel::Rgb, 8));
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            rgb.row(y)[3 * x] = 37;
            rgb.row(y)[3 * x + 1] = 140;
            rgb.row(y)[3 * x + 2] = 250;
        }
    imagefiles::writeImageFile(folder / "flat.png", rgb);
    Raster grey = Raster::uninitialised(imagefiles::testing::FormOf(96, 48, ColourModel::Grey, 32, SampleKind::Float));
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            const float v = 0.37f;
            std::memcpy(grey.row(y) + 4 * x, &v, 4);
        }
    imagefiles::writeImageFile(folder / "flat.tif", grey);
    struct Sky {
        std::string texture, output;
        std::vector<double> colour;
    };
    const Sky skies[] = {{folder / "flat.png", folder / "out.png", {37, 140, 250}},
                         {folder / "flat.tif", folder / "out.tif", {0.37f}}};
    for (const Sky& sky : skies)
        for (const FilterKind filter : kFilters) {
            SCOPED_TRACE(sky.texture + " " + std::string(FilterName(filter)));
            const size_t channels = sky.colour.size();
            Projection p = projectionWith(filter, 27.1, 122.9, 347.1);
            CubeOutput cube;
            cube.size = 20;
            cube.layout = CubeLayout::Cross;
            p.cube = cube;
            TextureSource source = TextureSource::open(sky.texture);
            project(source, {sky.output, {}}, p);
            const Raster cross = readFile(sky.output);
            ASSERT_EQ(cross.width(), 80u);
            ASSERT_EQ(cross.height(), 60u);
            for (uint32_t y = 0; y < 60; ++y)
                for (uint32_t x = 0; x < 80; ++x) {
                    const bool face = CubeLayoutFace(CubeLayout::Cross, int32_t(x / 20), int32_t(y / 20)).has_value();
                    for (size_t k = 0; k < channels; ++k)
                        ASSERT_EQ(sampleOf(cross, x, y, int(k)), face ? sky.colour[k] : 0) << x << " " << y;
                }

            Projection q = projectionWith(filter, -12, 40, 100);
            q.dome = DomeOutput{DomeView{41, 200, 20, 30}};
            TextureSource again = TextureSource::open(sky.texture);
            EXPECT_EQ(project(again, {sky.output, {}}, q), Route::DomeFrame);
            const Raster frame = readFile(sky.output);
            ASSERT_EQ(frame.layout().channels(), int(channels) + 1) << "alpha added";
            const DomeFramePicture dome(DomeView{41, 200, 20, 30});
            for (uint32_t y = 0; y < 41; ++y)
                for (uint32_t x = 0; x < 41; ++x) {
                    const bool inside = dome.inside(int32_t(x), int32_t(y));
                    for (size_t k = 0; k < channels; ++k)
                        ASSERT_EQ(sampleOf(frame, x, y, int(k)), inside ? sky.colour[k] : 0) << x << " " << y;
                    const double opaque = channels == 1 ? 1.0 : 255.0;
                    ASSERT_EQ(sampleOf(frame, x, y, int(channels)), inside ? opaque : 0) << x << " " << y;
                }
        }
}

// A frame's corners show no sky, so only the columns inside its circle are
// filled; every pixel inside is still the very one the samplers give when
// they fill the whole square, from an equirectangular texture and from a
// cube map, with alpha added (PNG) or without (BMP), on frames narrower and
// wider than a tile of columns, of widths that are and are not multiples of
// four.
TEST(CubeForms, FramesFillOnlyTheirCircleAsTheWholeSquareWould)
{
    const test::TempFolder folder;
    // Detail at every scale: any pixel sampled from the wrong place, or not
    // at all, shows.
    Raster sky = Raster::uninitialised(imagefiles::testing::FormOf(256, 128, ColourModel::Rgb, 8));
    uint32_t state = 12345;
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 3 * 256; ++x) {
            state = state * 1664525u + 1013904223u;
            sky.row(y)[x] = uint8_t((x * 7 + y * 3) / 4 % 160 + (state >> 27));
        }
    imagefiles::writeImageFile(folder / "sky.png", sky);
    const RasterView texture{sky.row(0), sky.stride(), 256, 128, 3, SampleType::U8};
    // The same sky as a cube map texture (faces of 40).
    CubeTextureInput input;
    input.layout = CubeLayout::Row;
    {
        Projection p = projectionWith(FilterKind::Bicubic, 90, 0, 0);
        CubeOutput cube;
        cube.size = 40;
        cube.layout = CubeLayout::Row;
        p.cube = cube;
        TextureSource source = TextureSource::open(folder / "sky.png");
        project(source, {folder / "cube.png", {}}, p);
    }
    const Raster strip = readFile(folder / "cube.png");
    std::array<RasterView, 6> faces;
    for (size_t f = 0; f < 6; ++f)
        faces[f] = {strip.row(0) + f * 40 * 3, strip.stride(), 40, 40, 3, SampleType::U8};
    const CubeTexture cubeTexture(faces, input.frame(), 40);

    struct Frame {
        DomeView view;
        const char* output;
    };
    const Frame frames[] = {{{41, 180, 0, 0}, "frame.png"},
                            {{150, 200, 20, 30}, "frame.bmp"},
                            {{203, 240, -10, 200}, "frame.png"}};
    for (const bool fromCube : {false, true})
        for (const Frame& frame : frames)
            for (const FilterKind filter : kFilters) {
                SCOPED_TRACE(::testing::Message() << (fromCube ? "cube " : "") << frame.view.size << " "
                                                  << frame.output << " " << FilterName(filter));
                Projection p = projectionWith(filter, 27.1, 122.9, 347.1);
                p.dome = DomeOutput{frame.view};
                const std::string output = folder / frame.output;
                if (fromCube) {
                    EXPECT_EQ(projectCubeTexture(folder / "cube.png", input, {output, {}}, p), Route::CubeTexture);
                } else {
                    TextureSource source = TextureSource::open(folder / "sky.png");
                    EXPECT_EQ(project(source, {output, {}}, p), Route::DomeFrame);
                }
                // A BMP is read back as the bitmap it is.
                const bool bitmap = output.ends_with(".bmp");
                const Raster got = bitmap ? Raster{} : readFile(output);
                const Bitmap gotBitmap = bitmap ? Bitmap::load(output) : Bitmap{};
                auto sampleAt = [&](int32_t x, int32_t y, int k) -> double {
                    if (!bitmap)
                        return sampleOf(got, uint32_t(x), uint32_t(y), k);
                    const Color c = gotBitmap.pixel(x, y);
                    return k == 0 ? red(c) : k == 1 ? green(c) : blue(c);
                };
                const int32_t d = frame.view.size;
                std::vector<uint8_t> whole(size_t(d) * d * 3);
                const RasterTarget target{whole.data(), size_t(d) * 3, d, d, 3, SampleType::U8};
                const DomeFramePicture dome(frame.view);
                if (fromCube) {
                    const DirectionMap turn(p.mappingFor(160), cubeTexture.grid());
                    CubeTextureRows(dome, cubeTexture, turn, filter, target, 0, d);
                } else {
                    const DirectionMap turn(p.mappingFor(256), SkyGrid{256, 128});
                    FilterRows(FormMapping(dome, turn), texture, filter, target, 0, d);
                }
                int32_t wrong = 0;
                for (int32_t y = 0; y < d; ++y)
                    for (int32_t x = 0; x < d; ++x)
                        for (int k = 0; k < 3; ++k) {
                            const double want = dome.inside(x, y) ? whole[(size_t(y) * d + x) * 3 + k] : 0;
                            wrong += sampleAt(x, y, k) != want;
                        }
                EXPECT_EQ(wrong, 0);
            }
}

// A smooth sky (float, so nothing is rounded): every face pixel is within a
// small error of the sky at its centre, and the pixels along the face edges
// no worse than those inside: the samplers read the sphere across the edges
// and corners, never a clamped face.
TEST(CubeForms, SmoothSkyHasNoSeams)
{
    const test::TempFolder folder;
    constexpr uint32_t w = 512, h = 256;
    const SkyGrid grid{int32_t(w), int32_t(h)};
    auto smooth = [](Vec3 d) {
        return 0.5 + 0.25 * dot(d, Vec3{0.48, 0.6, 0.64}) + 0.15 * std::pow(dot(d, Vec3{-0.8, 0.36, 0.48}), 2);
    };
    Raster sky = Raster::uninitialised(imagefiles::testing::FormOf(w, h, ColourModel::Grey, 32, SampleKind::Float));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float v = float(smooth(EquirectDirection(x + 0.5, y + 0.5, grid)));
            std::memcpy(sky.row(y) + 4 * x, &v, 4);
        }
    imagefiles::writeImageFile(folder / "smooth.tif", sky);
    constexpr int32_t n = 40;
    for (const FilterKind filter : {FilterKind::Bilinear, FilterKind::Bicubic, FilterKind::Lanczos3, FilterKind::Area}) {
        SCOPED_TRACE(std::string(FilterName(filter)));
        Projection p = projectionWith(filter, 27.1, 122.9, 347.1);
        CubeOutput cube;
        cube.size = n;
        cube.layout = CubeLayout::Row;
        cube.preset = *CubePresetNamed("lh");
        p.cube = cube;
        TextureSource source = TextureSource::open(folder / "smooth.tif");
        project(source, {folder / "row.tif", {}}, p);
        const Raster row = readFile(folder / "row.tif");
        const DirectionMap directions(test::rotation(int32_t(w), 27.1, 122.9, 347.1), grid);
        double worstEdge = 0, worstInside = 0;
        for (int f = 0; f < 6; ++f) {
            const CubeFacePicture face(cube.frame(), kCubeFaces[size_t(f)], n);
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < n; ++x) {
                    const TexturePoint t = directions.map(face.at(x + 0.5, y + 0.5).at);
                    const double want = smooth(EquirectDirection(t.x, t.y, grid));
                    const double error = std::fabs(sampleOf(row, uint32_t(f * n + x), uint32_t(y), 0) - want);
                    const bool edge = x == 0 || y == 0 || x == n - 1 || y == n - 1;
                    (edge ? worstEdge : worstInside) = std::max(edge ? worstEdge : worstInside, error);
                }
        }
        EXPECT_LT(worstInside, 2e-3);
        EXPECT_LT(worstEdge, std::max(1.5 * worstInside, 1e-4));
    }
}

// Every layout's cells hold exactly the six files' faces (empty cells
// black), for the nearest copy and a filter alike.
TEST(CubeForms, LayoutsHoldTheSeparateFaces)
{
    const test::TempFolder folder;
    imagefiles::writeImageFile(folder / "sky.png",
                               imagefiles::testing::PatternRaster(imagefiles::testing::FormOf(64, 32, ColourModel::Rgb, 16)));
    constexpr uint32_t n = 12;
    for (const FilterKind filter : {FilterKind::Nearest, FilterKind::Bicubic}) {
        CubeOutput cube;
        cube.size = n;
        Projection p = projectionWith(filter, 50, 10, 20);
        p.cube = cube;
        TextureSource source = TextureSource::open(folder / "sky.png");
        project(source, {folder / "faces.png", {}}, p);
        std::vector<Raster> faces;
        for (const std::string& name : CubeFileNames(folder / "faces.png", cube)) faces.push_back(readFile(name));
        for (const CubeLayout layout : {CubeLayout::Row, CubeLayout::Column, CubeLayout::Grid3x2, CubeLayout::Cross}) {
            SCOPED_TRACE(std::string(CubeLayoutName(layout)) + " " + std::string(FilterName(filter)));
            cube.layout = layout;
            p.cube = cube;
            TextureSource again = TextureSource::open(folder / "sky.png");
            project(again, {folder / "sheet.png", {}}, p);
            const Raster sheet = readFile(folder / "sheet.png");
            const CellCount cells = CubeLayoutCells(layout);
            ASSERT_EQ(sheet.width(), n * uint32_t(cells.across));
            ASSERT_EQ(sheet.height(), n * uint32_t(cells.down));
            const size_t pixel = size_t(sheet.layout().bytesPerPixel());
            for (uint32_t y = 0; y < sheet.height(); ++y)
                for (uint32_t x = 0; x < sheet.width(); ++x) {
                    const auto face = CubeLayoutFace(layout, int32_t(x / n), int32_t(y / n));
                    const uint8_t* got = sheet.row(y) + x * pixel;
                    const std::vector<uint8_t> zero(pixel, 0);
                    const uint8_t* want = face ? faces[size_t(*face)].row(y % n) + (x % n) * pixel : zero.data();
                    ASSERT_EQ(std::memcmp(got, want, pixel), 0) << x << " " << y;
                }
        }
    }
}

double smoothSky(Vec3 d)
{
    return 0.5 + 0.25 * dot(d, Vec3{0.48, 0.6, 0.64}) + 0.15 * std::pow(dot(d, Vec3{-0.8, 0.36, 0.48}), 2);
}

Raster floatGrey(uint32_t w, uint32_t h, const std::function<double(uint32_t, uint32_t)>& value)
{
    Raster r = Raster::uninitialised(imagefiles::testing::FormOf(w, h, ColourModel::Grey, 32, SampleKind::Float));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float v = float(value(x, y));
            std::memcpy(r.row(y) + 4 * x, &v, 4);
        }
    return r;
}

// A smooth sky as six faces, read as a cube map texture into an
// equirectangular sky and that back into a cube: each within a small error
// of the sky, the poles and the faces' edges and corners included.
TEST(CubeForms, CubeToEquirectToCube)
{
    const test::TempFolder folder;
    constexpr uint32_t n = 48;
    CubeTextureInput input;
    input.preset = *CubePresetNamed("lh");
    for (size_t f = 0; f < 6; ++f) {
        const CubeFacePicture face(input.frame(), kCubeFaces[f], int32_t(n));
        imagefiles::writeImageFile(folder / ("sky-" + std::string(input.preset.faceNames[f]) + ".tif"),
                                   floatGrey(n, n, [&](uint32_t x, uint32_t y) { return smoothSky(face.at(x + 0.5, y + 0.5).at); }));
    }
    for (const FilterKind filter : {FilterKind::Bilinear, FilterKind::Bicubic, FilterKind::Lanczos3, FilterKind::Area}) {
        SCOPED_TRACE(std::string(FilterName(filter)));
        Projection p = projectionWith(filter, 90, 0, 0);
        // Any face's name stands for the six.
        EXPECT_EQ(projectCubeTexture(folder / "sky-nz.tif", input, {folder / "sky.tif", {}}, p), Route::CubeTexture);
        const Raster equirect = readFile(folder / "sky.tif");
        ASSERT_EQ(equirect.width(), 4 * n);
        ASSERT_EQ(equirect.height(), 2 * n);
        const SkyGrid grid{int32_t(4 * n), int32_t(2 * n)};
        double worst = 0;
        for (uint32_t y = 0; y < 2 * n; ++y)
            for (uint32_t x = 0; x < 4 * n; ++x)
                worst = std::max(worst, std::fabs(sampleOf(equirect, x, y, 0) - smoothSky(EquirectDirection(x + 0.5, y + 0.5, grid))));
        EXPECT_LT(worst, 2e-3);

        CubeOutput cube;
        cube.size = n;
        cube.layout = CubeLayout::Cross;
        cube.preset = *CubePresetNamed("opengl");
        p.cube = cube;
        TextureSource source = TextureSource::open(folder / "sky.tif");
        project(source, {folder / "again.tif", {}}, p);
        const Raster cross = readFile(folder / "again.tif");
        worst = 0;
        for (uint32_t y = 0; y < 3 * n; ++y)
            for (uint32_t x = 0; x < 4 * n; ++x)
                if (const auto face = CubeLayoutFace(CubeLayout::Cross, int32_t(x / n), int32_t(y / n))) {
                    const CubeFacePicture picture(cube.frame(), *face, int32_t(n));
                    const double want = smoothSky(picture.at(x % n + 0.5, y % n + 0.5).at);
                    worst = std::max(worst, std::fabs(sampleOf(cross, x, y, 0) - want));
                }
        EXPECT_LT(worst, 4e-3);
    }
}

// A cube map texture that cannot be read as one is refused before anything
// is written, with a message naming the problem.
TEST(CubeForms, CubeTextureRefusals)
{
    const test::TempFolder folder;
    CubeTextureInput separate;
    const auto grey = [](uint32_t w, uint32_t h) { return floatGrey(w, h, [](uint32_t, uint32_t) { return 0.5; }); };
    for (size_t f = 0; f < 6; ++f)
        imagefiles::writeImageFile(folder / ("a-" + std::string(separate.preset.faceNames[f]) + ".tif"),
                                   grey(f == 3 ? 10 : 8, f == 3 ? 10 : 8));
    imagefiles::writeImageFile(folder / "strip.tif", grey(6 * 8 + 1, 8));
    struct Case {
        std::string texture;
        CubeLayout layout;
        const char* says;
    };
    const Case cases[] = {
        {folder / "a.tif", CubeLayout::Separate, "the faces differ in size"},
        {folder / "missing.tif", CubeLayout::Separate, "missing-px.tif"},
        {folder / "strip.tif", CubeLayout::Row, "6 x 1 square faces"},
        {folder / "strip.tif", CubeLayout::Cross, "4 x 3 square faces"},
    };
    for (const Case& c : cases) {
        CubeTextureInput input;
        input.layout = c.layout;
        try {
            projectCubeTexture(c.texture, input, {folder / "out.tif", {}}, projectionWith(FilterKind::Bicubic, 90, 0, 0));
            ADD_FAILURE() << c.texture << " was read";
        } catch (const Exception& e) {
            EXPECT_NE(e.message().find(c.says), std::string::npos) << e.message();
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "out.tif"));
    }
    for (size_t f = 0; f < 6; ++f)
        imagefiles::writeImageFile(folder / ("b-" + std::string(separate.preset.faceNames[f]) + ".tif"),
                                   grey(8, f == 4 ? 9 : 8));
    CubeTextureInput input;
    try {
        projectCubeTexture(folder / "b-px.tif", input, {folder / "out.tif", {}}, projectionWith(FilterKind::Area, 90, 0, 0));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_NE(e.message().find("faces are square"), std::string::npos) << e.message();
    }
}

} // namespace
} // namespace gyrelle::render
