// HEALPix maps through the pipeline: a map is known by its header whatever
// its name, a sky goes to a map and back with little loss, a map turned
// shows what the same sky turned as a picture shows, and what cannot be
// made is refused before anything is written.
#include "render/HealpixRoute.h"
#include "render/ProjectRoute.h"

#include "imagefiles/HealpixFile.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "platform/Exceptions.h"
#include "projection/AngleInputs.h"
#include "projection/healpix/SkyTurn.h"
#include "../imagefiles/HealpixFixtures.h"
#include "../platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace gyrelle::render {
namespace {

using namespace imagefiles;

double Smooth(const SkyDirection& d) { return 1.0 + 0.5 * d.z * d.z + 0.3 * d.x - 0.2 * d.y * d.z; }

// A float TIFF of the smooth sky, on the grid convention of SkyTurn.h.
void WriteSmoothSky(const std::string& name, int32_t w)
{
    // The grid is twice as wide as high, so w should be even: 512 gives 256 rows.
    RasterForm form;
    form.width = uint32_t(w);
    form.height = uint32_t(w / 2);
    form.layout = {ColourModel::Grey, 32, SampleKind::Float};
    Raster sky = Raster::uninitialised(form);
    for (uint32_t y = 0; y < form.height; ++y) {
        // One grey 32-bit channel makes a pixel exactly one float, which is why x can index the
        // row directly.
        float* row = reinterpret_cast<float*>(sky.row(y));
        // Samples sit at pixel centres, hence the halves: at w = 64 the columns run from 0.5 to
        // 63.5. Without them the sky would lie half a pixel off the grid.
        for (uint32_t x = 0; x < form.width; ++x)
            row[x] = float(Smooth(directionOfGridPosition(x + 0.5, y + 0.5, w, w / 2)));
    }
    writeImageFile(name, sky);
}

// Fixes the angles but not the size: the mapping is built only when mappingFor is called with a
// width, so one Projection suits textures of different widths. Latitude 90 with longitude and
// scroll 0 leaves the sky unturned, which the tests use for plain conversion.
Projection Turning(double latitude, double longitude, long double scroll, FilterKind filter = FilterKind::Nearest)
{
    Projection p;
    p.filter = filter;
    // Captured by value, because the lambda leaves inside the returned Projection and outlives
    // these parameters.
    p.mappingFor = [=](int32_t width) {
        return MappingSetup::from(mappingGeometry(width),
                                  projectionAngleInputs(width, latitude, longitude, scroll));
    };
    return p;
}

// Packs the samples row after row without gaps. The file must hold 32-bit floats: the vector is
// sized in floats, while each copy takes the row's bytes unconverted.
std::vector<float> Floats(const std::string& name)
{
    const Raster r = readImage(name);
    std::vector<float> v(size_t(r.width()) * r.height() * size_t(r.layout().channels()));
    for (uint32_t y = 0; y < r.height(); ++y)
        std::memcpy(v.data() + size_t(y) * r.width() * size_t(r.layout().channels()), r.row(y), r.form().rowBytes());
    return v;
}

TEST(HealpixRoute, ASkyGoesToAMapAndBackWithLittleLoss)
{
    const test::TempFolder folder;
    WriteSmoothSky(folder / "sky.tif", 512);
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "NESTED" : "RING");
        // Named .dat: the header says what it is.
        Projection toMap = Turning(90, 0, 0);
        // Nside 64 gives 12 x 64^2 = 49152 map pixels, fewer than the 512 x 256 = 131072 of the
        // picture, so the way back has to interpolate.
        toMap.healpix = HealpixOutput{64, nested};
        TextureSource sky = TextureSource::open(folder / "sky.tif");
        EXPECT_EQ(project(sky, {folder / "map.dat", {}}, toMap), Route::SkyToHealpix);

        TextureSource map = TextureSource::open(folder / "map.dat");
        // An assertion, since the lines below ask for the map's header, which only makes sense for
        // this family.
        ASSERT_EQ(map.family(), PictureFamily::Healpix);
        // A map reports a width of four times its Nside: 4 x 64 = 256.
        EXPECT_EQ(map.width(), 256);
        EXPECT_EQ(map.healpix().header().nested, nested);
        Projection back = Turning(90, 0, 0, FilterKind::Bilinear);
        // Asked for explicitly, as the map's own width is 256 and the comparison below needs the
        // first picture's grid, sample for sample.
        back.size = OutputSize{512, 256};
        EXPECT_EQ(project(map, {folder / "back.tif", {}}, back), Route::HealpixToSky);

        const std::vector<float> a = Floats(folder / "sky.tif"), b = Floats(folder / "back.tif");
        ASSERT_EQ(a.size(), b.size());
        double worst = 0, squares = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::fabs(double(a[i]) - b[i]));
            squares += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
        }
        // Two limits catch different faults: the first a single bad pixel, the second, ten times
        // tighter, a small error spread over the whole sky.
        EXPECT_LT(worst, 2e-3);
        EXPECT_LT(std::sqrt(squares / double(a.size())), 2e-4);
    }
}

// Reaches the same turned picture by two paths, straight from the TIFF and by way of an unturned
// map, then does the same with a map as the output. Both paths resample, so they agree within 1e-3
// and not bit for bit.
TEST(HealpixRoute, AMapTurnedShowsWhatThePictureTurnedShows)
{
    const test::TempFolder folder;
    WriteSmoothSky(folder / "sky.tif", 1024);
    Projection toMap = Turning(90, 0, 0);
    toMap.healpix = HealpixOutput{128, false};
    TextureSource sky = TextureSource::open(folder / "sky.tif");
    project(sky, {folder / "map.fits", {}}, toMap);

    // One constant request serves both textures, so the source is the only thing that differs
    // between a.tif and b.tif.
    const Projection turned = [] {
        Projection p = Turning(27.1, 122.9, 347.1L, FilterKind::Bilinear);
        p.size = OutputSize{256, 128};
        return p;
    }();
    TextureSource fromPicture = TextureSource::open(folder / "sky.tif");
    project(fromPicture, {folder / "a.tif", {}}, turned);
    TextureSource fromMap = TextureSource::open(folder / "map.fits");
    project(fromMap, {folder / "b.tif", {}}, turned);
    const std::vector<float> a = Floats(folder / "a.tif"), b = Floats(folder / "b.tif");
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-3) << i;

    // And a map turned into a map: the same as the picture turned into one.
    Projection mapToMap = Turning(27.1, 122.9, 347.1L);
    // Nside 32 is coarser than the source map's 128: each output pixel covers (128 / 32)^2 = 16 of
    // its pixels. NESTED output from a RING map also makes the numbering change on the way.
    mapToMap.healpix = HealpixOutput{32, true};
    TextureSource again = TextureSource::open(folder / "map.fits");
    EXPECT_EQ(project(again, {folder / "c.fits", {}}, mapToMap), Route::SkyToHealpix);
    TextureSource picture = TextureSource::open(folder / "sky.tif");
    project(picture, {folder / "d.fits", {}}, mapToMap);
    const HealpixPixels c = HealpixReader::open(folder / "c.fits")->read();
    const HealpixPixels d = HealpixReader::open(folder / "d.fits")->read();
    // Both files were made with the same Nside and ordering, so index p names the same patch of
    // sky in each; comparing maps of different ordering this way would be meaningless.
    for (int64_t p = 0; p < c.header.pixels(); ++p) ASSERT_NEAR(c.values()[p], d.values()[p], 1e-3) << p;
}

TEST(HealpixRoute, WhatCannotBeMadeIsRefusedAndNothingWritten)
{
    const test::TempFolder folder;
    WriteSmoothSky(folder / "sky.tif", 64);
    // NSIDE 2 needs 12 x 2^2 = 48 values, so this map is whole and its cases are refused for their
    // output alone.
    folder.write("map.fits", testing::WrittenMap({2, false, 1, ""}, std::vector<float>(48, 1.0f)));
    // NSIDE 2 over 12 values.
    folder.write("short.fits", testing::TableBytes({{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "RING"}},
                                                    {{"NSIDE", 2}},
                                                    {},
                                                    {{"SIGNAL", "E", std::vector<double>(12, 1.0)}},
                                                    12}));
    // An empty healpix asks for a picture; a set one asks for a map of that Nside and ordering.
    // The message is compared in full, so a change of wording must be made here too.
    struct Case {
        const char* what;
        const char* texture;
        const char* output;
        std::optional<HealpixOutput> healpix;
        std::string message;
    };
    const Case cases[] = {
        {"a map into PNG", "map.fits", "out.png", std::nullopt,
         "PNG holds no floating-point samples: write the output as TIFF"},
        {"a map into BMP", "map.fits", "out.bmp", std::nullopt,
         "BMP holds no floating-point samples: write the output as TIFF"},
        {"a map whose NSIDE and length disagree", "short.fits", "out.tif", std::nullopt,
         "HEALPix file is damaged (NSIDE 2 needs 12 x 2^2 = 48 pixels, but the table holds 12)"},
        {"NESTED at an Nside no power of two", "sky.tif", "out.fits", HealpixOutput{3, true},
         "a HEALPix output cannot be made: NSIDE 3 is not a power of two, as NESTED numbering needs"},
        {"Nside 0", "sky.tif", "out.fits", HealpixOutput{0, false},
         "a HEALPix output cannot be made: NSIDE 0 is not from 1 to 536870912"},
    };
    for (const Case& c : cases) {
        // Listed anew for each case, so a file left behind by one case is not blamed on the next.
        const std::vector<std::string> before = folder.entries();
        Projection p = Turning(90, 0, 0, FilterKind::Bilinear);
        p.healpix = c.healpix;
        // Stays empty if nothing is thrown, and so fails the comparison below: a case that
        // succeeds by mistake cannot pass.
        std::string message;
        try {
            // Opening stands inside the try as well, so a refusal counts whether it comes from
            // reading the texture or from projecting it.
            TextureSource texture = TextureSource::open(folder / c.texture);
            project(texture, {folder / c.output, {}}, p);
        } catch (const Exception& e) {
            message = e.message();
        }
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_EQ(folder.entries(), before) << c.what;
    }
}

TEST(HealpixRoute, MapsTakeTheirOwnRoutesEitherWay)
{
    // The exact flag must make no difference once a map is on either side. The loop variable
    // serves as the output in the first check and as the texture in the second.
    for (const PictureFamily output : {PictureFamily::Bitmap, PictureFamily::Raster})
        for (const bool exact : {false, true}) {
            EXPECT_EQ(chooseRoute(PictureFamily::Healpix, output, exact), Route::HealpixToSky);
            EXPECT_EQ(chooseRoute(output, PictureFamily::Healpix, exact), Route::SkyToHealpix);
        }
    // With maps on both sides the output decides: the route is the one a picture into a map takes.
    EXPECT_EQ(chooseRoute(PictureFamily::Healpix, PictureFamily::Healpix, false), Route::SkyToHealpix);
}

} // namespace
} // namespace gyrelle::render
