// The projection cases every front end shares, through "gyrelle-cli project":
// the same file as the command and the window, or the same message.
#include "CliFixture.h"

#include "../commands/ProjectionCases.h"
#include "commands/ProjectCommand.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

namespace gyrelle::cli::testing {
namespace {

using gyrelle::test::ProjectionCase;
using gyrelle::test::ProjectionEnd;

class ProjectThroughTheCommandLine : public CliTest, public ::testing::WithParamInterface<ProjectionCase> {
protected:
    static std::vector<std::string> projectArguments(const AngleTexts& angles)
    {
        return {"project", "example.bmp", "--lat", angles.latitude, "--lon", angles.longitude,
                "--scroll", angles.scroll};
    }
};

TEST_P(ProjectThroughTheCommandLine, ShowsAndSavesWhatTheMappingGives)
{
    const ProjectionCase& c = GetParam();
    const Bitmap texture = gyrelle::test::PatternedTexture(c.width, c.height, c.bitCount);
    if (c.width == 0)
        writeBytes("example.bmp", {}); // an empty picture: no texture width
    else
        texture.save("example.bmp");
    if (c.earlierAngles) {
        ASSERT_EQ(RunCliWith(projectArguments(*c.earlierAngles)).status, 0);
    }

    std::vector<std::string> arguments = projectArguments(c.angles);
    gyrelle::test::ProjectionOutcome got;
    got.outputName = OutputFileName("example.bmp", c.angles);
    if (c.end == ProjectionEnd::AtSave) { // a folder that does not exist
        got.outputName = "missing/out.bmp";
        arguments.insert(arguments.end(), {"-o", got.outputName});
    }
    const CliResult r = RunCliWith(arguments);

    got.message = r.status == 0 ? "" : r.err;
    if (FileExists(got.outputName))
        got.saved = Bitmap::load(got.outputName);
    gyrelle::test::ExpectProjection(c, texture, got, [&c](const std::string& message) {
        // The command line names the cause of the division by zero of an
        // empty texture after the window's message.
        const bool empty = c.width == 0 && message == EZeroDivide().message();
        return "gyrelle-cli: " + message + (empty ? " (example.bmp is empty: a texture 0 pixels wide)" : "") + "\n";
    });
    EXPECT_EQ(r.status, c.end == ProjectionEnd::Saved ? 0 : 1);
    EXPECT_EQ(r.out, c.end == ProjectionEnd::Saved ? got.outputName + "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectThroughTheCommandLine,
                         ::testing::ValuesIn(gyrelle::test::ProjectionCases()),
                         gyrelle::test::ProjectionCaseName);

} // namespace
} // namespace gyrelle::cli::testing
