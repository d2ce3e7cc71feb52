// gyrelle-cli project keeps the texture's colour description in the output,
// as far as the output's kind holds it, whatever the filter and size.
#include "CliFixture.h"

#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "../imagefiles/ColourSamples.h"
#include "../imagefiles/RasterSamples.h"

namespace gyrelle::cli::testing {
namespace {

using namespace imagefiles;
using namespace imagefiles::testing;

class ColourKept : public CliTest {};

TEST_F(ColourKept, APngsProfileAndGammaReachEachOutputThatHoldsThem)
{
    ColourDescription texture = LinearLight();
    texture.iccProfile = TestProfile(1200, "RGB ", 5);
    texture.iccName = "Linear Rec2020";
    WriteSettings settings;
    settings.colour = texture;
    writeImageFile("sky.png", PatternRaster(FormOf(48, 24, ColourModel::Rgb, 16), 2), settings);

    const struct {
        const char* output;
        ColourDescription expected;
    } cases[] = {
        {"out.png", texture},
        {"out.tif", Profile(*texture.iccProfile)},
        {"out.jpg", Profile(*texture.iccProfile)},
    };
    for (const auto& c : cases)
        for (const std::vector<std::string>& how :
             {std::vector<std::string>{}, std::vector<std::string>{"--filter", "area", "--width", "32"}}) {
            SCOPED_TRACE(std::string(c.output) + (how.empty() ? ", nearest" : ", area at 32 x 16"));
            std::vector<std::string> args = {"project", "sky.png", "--lat", "27.1", "--lon", "122.9",
                                             "--scroll", "347.1", "-o", c.output};
            args.insert(args.end(), how.begin(), how.end());
            const CliResult r = RunCliWith(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(openImage(c.output)->header().colour, c.expected);
        }
    // A BMP holds none; the output is made all the same.
    const CliResult r = RunCliWith({"project", "sky.png", "--lat", "1", "--lon", "2", "--scroll", "3", "-o", "out.bmp"});
    EXPECT_EQ(r.status, 0) << r.err;
}

} // namespace
} // namespace gyrelle::cli::testing
