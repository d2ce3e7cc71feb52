// Every texture kind into every output kind, exact or not, takes the route
// the table names: bitmaps on either side keep the bitmap form, two rasters
// keep their samples, and only nearest at the texture's own size is exact.
#include "render/ImageFile.h"
#include "render/ProjectRoute.h"

#include "imagefiles/ImageWriter.h"
#include "platform/Bitmap.h"
#include "../imagefiles/RasterSamples.h"
#include "../platform/TempFolder.h"

#include <gtest/gtest.h>

#include <set>

namespace gyrelle::render {
namespace {

using imagefiles::ColourModel;

// Checks which route a projection would take, without projecting anything. A 32 x 16 texture is
// written in each of four file kinds, opened, and paired with each output kind and each request in
// kAsks. The answer of routeOf must match both the rule restated in expectedRoute and the table
// behind chooseRoute. A request without a size means the texture's own size.
struct Ask {
    const char* what;
    FilterKind filter;
    std::optional<OutputSize> size;
    bool exact;
};

// The second row must repeat the size of the textures written below, 32 x 16, or it stops being
// exact. The list needs both exact and filtered requests, since the test expects each pair of
// kinds to reach two routes.
const Ask kAsks[] = {
    {"nearest at the texture's size", FilterKind::Nearest, std::nullopt, true},
    {"nearest at the same size, asked", FilterKind::Nearest, OutputSize{32, 16}, true},
    {"nearest at another size", FilterKind::Nearest, OutputSize{16, 8}, false},
    {"a filter at the texture's size", FilterKind::Lanczos3, std::nullopt, false},
    {"a filter at another size", FilterKind::Area, OutputSize{64, 32}, false},
};

// A bitmap on either side settles the form before exactness is looked at: PNG into BMP at the same
// size by nearest is BitmapExact, PNG into TIFF is RasterExact.
Route expectedRoute(bool bitmapSide, bool exact)
{
    if (bitmapSide)
        return exact ? Route::BitmapExact : Route::BitmapFiltered;
    return exact ? Route::RasterExact : Route::RasterFiltered;
}

TEST(ProjectRoute, EveryKindAndAskReachesItsRoute)
{
    const test::TempFolder folder;
    const std::string kinds[] = {"bmp", "png", "tif", "jpg"};
    for (const std::string& kind : kinds) {
        const std::string texture = folder / ("sky." + kind);
        if (kind == "bmp")
            Bitmap::filled(32, 16, 24, rgb(1, 2, 3)).save(texture);
        else
            imagefiles::writeImageFile(texture, imagefiles::testing::PatternRaster(
                                                    imagefiles::testing::FormOf(32, 16, ColourModel::Rgb, 8), 3));
        const TextureSource source = TextureSource::open(texture);
        EXPECT_EQ(source.width(), 32);
        EXPECT_EQ(source.height(), 16);
        for (const std::string& outKind : kinds) {
            // Made afresh for each pair of kinds, so routes reached by an earlier pair cannot hide
            // one that this pair misses.
            std::set<Route> reached;
            for (const Ask& ask : kAsks) {
                SCOPED_TRACE(kind + " into " + outKind + ", " + ask.what);
                Projection p;
                p.filter = ask.filter;
                p.size = ask.size;
                const Route route = routeOf(source, {folder / ("out." + outKind), {}}, p);
                EXPECT_EQ(route, expectedRoute(kind == "bmp" || outKind == "bmp", ask.exact)) << routeName(route);
                // The output family is taken from a bare file name, as no output file is ever
                // written here.
                EXPECT_EQ(route, chooseRoute(familyOf(texture), familyOf("out." + outKind), ask.exact));
                reached.insert(route);
            }
            EXPECT_EQ(reached.size(), 2u) << "an exact and a filtered route for " << kind << " into " << outKind;
        }
    }
}

// The table has one row per case and no case without a row.
TEST(ProjectRoute, TheTableCoversEveryCaseOnce)
{
    // Eight cases fall on four routes: the three pairs with a bitmap share two, and raster into
    // raster has the other two.
    std::set<Route> routes;
    for (PictureFamily t : {PictureFamily::Bitmap, PictureFamily::Raster})
        for (PictureFamily o : {PictureFamily::Bitmap, PictureFamily::Raster})
            for (bool exact : {false, true})
                routes.insert(chooseRoute(t, o, exact));
    EXPECT_EQ(routes.size(), 4u);
}

} // namespace
} // namespace gyrelle::render
