// A texture's colour description reaches the output through every raster
// route, as far as the output's kind holds it: the samples are the texture's
// at any filter and size, so what described them still does.
#include "render/ProjectRoute.h"

#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "projection/AngleInputs.h"
#include "projection/MappingSetup.h"
#include "../imagefiles/ColourSamples.h"
#include "../imagefiles/RasterSamples.h"
#include "../platform/TempFolder.h"

#include <gtest/gtest.h>

namespace gyrelle::render {
namespace {

using namespace imagefiles;
using namespace imagefiles::testing;

// One texture file and what its description becomes: the texture is written with given, projected
// into a file of the output's extension, and the header read back from that file must equal
// expected. An empty expected means the output describes no colours.
struct Carry {
    const char* what;
    const char* texture; // extension
    ColourModel model;
    int bits;
    ColourDescription given;
    const char* output;  // extension
    ColourDescription expected;
};

// One way of asking for the output, with the route project must report for it. No size leaves the
// output at the texture's own.
struct Ask {
    const char* what;
    FilterKind filter;
    std::optional<OutputSize> size;
    Route route;
};

// The textures here are 32 by 16, so 24 by 12 shrinks and 48 by 24 enlarges. Nearest takes the
// exact route only while the size is kept; at another size it goes through the filtered one, which
// must carry the description too.
const Ask kAsks[] = {
    {"nearest at the texture's size", FilterKind::Nearest, std::nullopt, Route::RasterExact},
    {"bicubic at another size", FilterKind::Bicubic, OutputSize{24, 12}, Route::RasterFiltered},
    {"nearest at another size", FilterKind::Nearest, OutputSize{48, 24}, Route::RasterFiltered},
};

TEST(ColourCarry, EachOutputKindHoldsWhatItCanOfTheTexturesDescription)
{
    const test::TempFolder folder;
    const std::vector<uint8_t> profile = TestProfile(2400, "RGB ", 6);
    // A profile's colour space has to suit the samples it describes, so the grey cases take this
    // one and the colour cases the RGB one.
    const std::vector<uint8_t> greyProfile = TestProfile(600, "GRAY", 8);
    ColourDescription named = Profile(profile, "Linear Rec2020");
    // Both kinds of description at once: gAMA and cHRM values beside a profile. Going into TIFF,
    // only the profile is expected to remain.
    ColourDescription linearWithProfile = LinearLight();
    linearWithProfile.iccProfile = profile;
    linearWithProfile.iccName = "Linear Rec2020";
    // Where given and expected differ, the output's format sets the limit. A profile's name is
    // lost in TIFF and JPEG, and a profile from a TIFF gains the name "ICC profile" in PNG, whose
    // iCCP chunk must have one.
    const Carry cases[] = {
        {"PNG gAMA and cHRM into PNG", "png", ColourModel::Rgb, 8, LinearLight(), "png", LinearLight()},
        {"16-bit PNG gAMA and cHRM into PNG", "png", ColourModel::Rgba, 16, LinearLight(), "png", LinearLight()},
        {"PNG sRGB into PNG", "png", ColourModel::Rgb, 8, SrgbIntent(0), "png", SrgbIntent(0)},
        {"palette PNG sRGB into PNG", "png", ColourModel::Palette, 4, SrgbIntent(1), "png", SrgbIntent(1)},
        {"PNG iCCP into PNG, named as it was", "png", ColourModel::Rgb, 16, named, "png", named},
        {"PNG iCCP into TIFF", "png", ColourModel::Rgb, 8, named, "tif", Profile(profile)},
        {"PNG iCCP into JPEG", "png", ColourModel::Rgb, 8, named, "jpg", Profile(profile)},
        {"PNG iCCP with gAMA and cHRM into TIFF: the profile", "png", ColourModel::Rgb, 8, linearWithProfile, "tif",
         Profile(profile)},
        {"16-bit grey PNG iCCP into TIFF", "png", ColourModel::Grey, 16, Profile(greyProfile, "Grey"), "tif",
         Profile(greyProfile)},
        {"PNG gAMA and cHRM into TIFF: nothing holds them", "png", ColourModel::Rgb, 8, LinearLight(), "tif", {}},
        {"PNG sRGB into JPEG: its default", "png", ColourModel::Rgb, 8, SrgbIntent(0), "jpg", {}},
        {"TIFF ICC into PNG", "tif", ColourModel::Rgb, 16, Profile(profile), "png", Profile(profile, "ICC profile")},
        {"TIFF ICC into TIFF", "tif", ColourModel::Rgb, 8, Profile(profile), "tif", Profile(profile)},
        {"JPEG ICC into TIFF", "jpg", ColourModel::Rgb, 8, Profile(profile), "tif", Profile(profile)},
        {"JPEG ICC into JPEG", "jpg", ColourModel::Grey, 8, Profile(greyProfile), "jpg", Profile(greyProfile)},
        {"no description into PNG", "png", ColourModel::Rgb, 8, {}, "png", {}},
    };
    for (const Carry& c : cases) {
        const std::string texture = folder / (std::string("sky.") + c.texture);
        WriteSettings settings;
        settings.colour = c.given;
        writeImageFile(texture, PatternRaster(FormOf(32, 16, c.model, c.bits), 3), settings);
        for (const Ask& ask : kAsks) {
            SCOPED_TRACE(std::string(c.what) + ", " + ask.what);
            TextureSource source = TextureSource::open(texture);
            // Stops the whole test if the texture was not stored as described, since the
            // comparison of the output below would then prove nothing.
            ASSERT_EQ(source.header().colour, c.given) << "the texture holds what the case says";
            const std::string output = folder / (std::string("out.") + c.output);
            Projection p;
            p.filter = ask.filter;
            p.size = ask.size;
            // The angles have no bearing on the result: only the route and the header are checked,
            // not the pixels.
            p.mappingFor = [](int32_t width) {
                return MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, 27.5, 122.25, 347.0));
            };
            // The empty settings give no description of their own, so whatever the output holds
            // came from the texture. Checking the route shows that the intended path was the one
            // tried.
            EXPECT_EQ(project(source, {output, {}}, p), ask.route);
            // Read back before the next round, which may write to the same name.
            EXPECT_EQ(openImage(output)->header().colour, c.expected);
        }
    }
}

// A description given with the output is the one written.
TEST(ColourCarry, AGivenDescriptionWinsOverTheTextures)
{
    const test::TempFolder folder;
    const std::string texture = folder / "sky.png";
    WriteSettings settings;
    settings.colour = LinearLight();
    writeImageFile(texture, PatternRaster(FormOf(32, 16, ColourModel::Rgb, 8), 3), settings);
    TextureSource source = TextureSource::open(texture);
    Projection p;
    p.mappingFor = [](int32_t width) {
        return MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, 10.0, 20.0, 30.0));
    };
    OutputTarget target{folder / "out.png", {}};
    // Set on the target, not the projection, and of another kind than the texture's gAMA and cHRM,
    // so the two cannot be confused in the output.
    target.settings.colour = SrgbIntent(3);
    project(source, target, p);
    EXPECT_EQ(openImage(target.fileName)->header().colour, SrgbIntent(3));
}

} // namespace
} // namespace gyrelle::render
