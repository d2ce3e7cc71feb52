// An OpenEXR sky beyond --memory goes through in tiles: a tiled file straight
// from its own tiles (no copy, so no folder for one), a scan-line file through
// the temporary copy, a band of chunks at a time; the output is the bytes of
// the whole sky's, NaN and infinities included. The runs are processes of
// their own, as a sky this size projected in this process would stay in its
// memory and be counted in every process it starts later; their peaks count
// in the largest child's, which HostileFileTest bounds, so this file is
// named to come after it.
#include "CliFixture.h"

#include "imagefiles/ImageWriter.h"
#include "../imagefiles/RasterSamples.h"
#include "../platform/TempFolder.h"

#include <QProcess>

#include <cstring>
#include <filesystem>

namespace gyrelle::cli::testing {
namespace {

using namespace imagefiles;

class ExrBeyondBudget : public ::testing::Test {
protected:
    // 8192 × 4096 half grey: 64 MiB decoded, 128 MiB read whole with the
    // codecs' allowance; tiled, nearest works in a little over 100 MiB.
    void SetUp() override
    {
        Raster sky = imagefiles::testing::PatternRaster(imagefiles::testing::FormOf(8192, 4096, ColourModel::Grey, 16, SampleKind::Half), 6);
        // A NaN and an infinity a nearest copy must carry.
        const uint16_t nan = 0x7E01, inf = 0xFC00;
        std::memcpy(sky.row(2000) + 2 * 4000, &nan, 2);
        std::memcpy(sky.row(10) + 2 * 8191, &inf, 2);
        WriteSettings lines, tiles;
        tiles.exrTiled = true;
        writeImageFile(folder / "lines.exr", sky, lines);
        writeImageFile(folder / "tiles.exr", sky, tiles);
        std::filesystem::create_directory(copies);
    }

    CliResult project(const std::string& texture, const std::string& output, const std::vector<std::string>& more,
                      const std::string& temporaries) const
    {
        QStringList args = {"project", QString::fromStdString(folder / texture), "--lat", "27.1", "--lon", "122.9",
                            "--scroll", "347.1", "-o", QString::fromStdString(folder / output), "--temp-dir",
                            QString::fromStdString(temporaries)};
        for (const std::string& m : more)
            args << QString::fromStdString(m);
        QProcess p;
        p.start(QStringLiteral(GYRELLE_CLI_PATH), args);
        EXPECT_TRUE(p.waitForStarted());
        EXPECT_TRUE(p.waitForFinished(300000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }

    test::TempFolder folder;
    std::string copies = folder / "copies";
};

TEST_F(ExrBeyondBudget, TheSameBytesFromTheTilesOrTheCopyAsFromTheWholeSky)
{
    const struct {
        const char* texture;
        std::string temporaries; // a folder that does not exist: no copy may be made
    } cases[] = {
        {"lines.exr", copies},
        {"tiles.exr", folder / "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture);
        // The output keeps the texture's tiling: each its own whole run.
        const CliResult whole = project(c.texture, "whole.exr", {}, c.temporaries);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const CliResult refused = project(c.texture, "out.exr", {"--memory", "1M"}, c.temporaries);
        ASSERT_EQ(refused.status, 1);
        const size_t at = refused.err.find("(--memory ");
        ASSERT_NE(at, std::string::npos) << refused.err;
        const std::string smallest = refused.err.substr(at + 10, refused.err.find(')', at) - at - 10);
        // Within what the whole sky would take, so that the run is tiled.
        ASSERT_LT(std::stoi(smallest), 128) << smallest;
        const CliResult tiled = project(c.texture, "out.exr", {"--memory", smallest}, c.temporaries);
        ASSERT_EQ(tiled.status, 0) << tiled.err;
        EXPECT_TRUE(FileBytes(folder / "out.exr") == FileBytes(folder / "whole.exr"));
        EXPECT_TRUE(std::filesystem::is_empty(copies)) << "the copy is gone";
    }
    // The copy is made where it is needed: without its folder, a scan-line
    // sky beyond the budget fails.
    const CliResult noFolder = project("lines.exr", "none.exr", {"--memory", "120M"}, folder / "none");
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_NE(noFolder.err.find("cannot create a temporary tiled copy"), std::string::npos) << noFolder.err;
}

} // namespace
} // namespace gyrelle::cli::testing
