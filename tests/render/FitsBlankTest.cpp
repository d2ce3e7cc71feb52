// A FITS sky with blank pixels through the filters: the hole keeps its
// outline, and the pixels beside it are their valid neighbours' blend alone
// (weights renormalised over the valid samples), so a flat sky stays flat
// right up to the hole's edge.
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "projection/AngleInputs.h"
#include "projection/MappingSetup.h"
#include "render/ProjectRoute.h"
#include "../platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace gyrelle::render {
namespace {

using imagefiles::ColourModel;
using imagefiles::Raster;
using imagefiles::RasterForm;
using imagefiles::SampleKind;

TEST(FitsBlank, AFilterNeitherSpreadsAHoleNorDilutesItsEdge)
{
    const test::TempFolder folder;
    // A flat galactic sky of 7.25 with a blank 8 × 6 patch away from the
    // poles, in a float FITS whose blank pixels are NaN (an integer one's
    // BLANK pixels read as NaN too: tests/imagefiles/FitsTest.cpp).
    RasterForm form;
    form.width = 128;
    form.height = 64;
    form.layout = {ColourModel::Grey, 32, SampleKind::Float};
    Raster sky = Raster::uninitialised(form);
    int holes = 0;
    for (uint32_t y = 0; y < form.height; ++y)
        for (uint32_t x = 0; x < form.width; ++x) {
            const bool hole = x >= 40 && x < 48 && y >= 20 && y < 26;
            const float v = hole ? NAN : 7.25f;
            holes += hole;
            std::memcpy(sky.row(y) + 4 * x, &v, 4);
        }
    imagefiles::WriteSettings settings;
    settings.skyFrame = SkyFrame::Galactic;
    imagefiles::writeImageFile(folder / "sky.fits", sky, settings);

    for (const FilterKind filter : {FilterKind::Bilinear, FilterKind::Bicubic, FilterKind::Lanczos3, FilterKind::Area}) {
        SCOPED_TRACE(FilterName(filter));
        TextureSource texture = TextureSource::open(folder / "sky.fits");
        Projection p;
        p.filter = filter;
        p.mappingFor = [](int32_t width) {
            return MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, 60.0, 33.0, Extended(20)));
        };
        const std::string out = folder / "out.fits";
        project(texture, {out, {}}, p);
        const Raster made = imagefiles::readImage(out);
        int blank = 0;
        for (uint32_t y = 0; y < made.height(); ++y)
            for (uint32_t x = 0; x < made.width(); ++x) {
                float v;
                std::memcpy(&v, made.row(y) + 4 * x, 4);
                if (std::isnan(v))
                    ++blank;
                else
                    ASSERT_EQ(v, 7.25f) << x << ' ' << y;
            }
        // The hole lands elsewhere and a little reshaped, about its own size.
        EXPECT_GT(blank, holes / 2);
        EXPECT_LT(blank, holes * 2);
    }
}

} // namespace
} // namespace gyrelle::render
