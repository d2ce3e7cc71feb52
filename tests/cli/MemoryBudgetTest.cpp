// --memory: a texture beyond the budget is read in tiles, through a temporary
// tiled copy when it is stored in strips, and the output is the same bytes;
// the copy is gone after a failure and after Ctrl-C; a budget too small is
// refused before anything is read.
#include "CliFixture.h"
#include "cli/CliArguments.h"
#include "cli/MemoryOption.h"

#include "imagefiles/ImageWriter.h"
#include "../imagefiles/RasterSamples.h"
#include "../platform/TempFolder.h"

#include <QProcess>
#include <tiffio.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace gyrelle::cli::testing {
namespace {

using imagefiles::ColourModel;

TEST(MemoryOption, SizesAsPeopleWriteThem)
{
    const struct {
        const char* text;
        uint64_t bytes;
    } good[] = {
        {"4096", 4096},          {"1k", 1024},          {"512M", uint64_t(512) << 20}, {"2G", uint64_t(2) << 30},
        {"2gb", uint64_t(2) << 30}, {"1.5GiB", uint64_t(3) << 29}, {"1T", uint64_t(1) << 40},
        {"0.5K", 512},
    };
    for (const auto& g : good)
        EXPECT_EQ(ParseMemorySize(g.text), g.bytes) << g.text;
    for (const char* bad : {"", "G", "1.5", "1..5G", ".5G", "-1G", "1Q", "1GG", "1 G", "0", "0.0001K",
                            "99999999999T"})
        EXPECT_THROW(ParseMemorySize(bad), UsageError) << bad;
}

class MemoryBudget : public ::testing::Test {
protected:
    // 8192 × 4096 grey in strips: 32 MiB decoded. The whole texture needs
    // 96 MiB with the codecs' allowance; tiled, the smallest budget is a
    // little under 90 MiB, so 94M makes the run go through tiles.
    void SetUp() override
    {
        imagefiles::WriteSettings plain;
        plain.tiffCompression = imagefiles::TiffCompression::None;
        imagefiles::writeImageFile(folder / "sky.tif",
                                   imagefiles::testing::PatternRaster(
                                       imagefiles::testing::FormOf(8192, 4096, ColourModel::Grey, 8), 2),
                                   plain);
        std::filesystem::create_directory(copies);
    }

    std::vector<std::string> project(const std::string& output, std::vector<std::string> more,
                                     const std::string& temporaries = {}) const
    {
        std::vector<std::string> args = {"project", folder / "sky.tif", "--lat", "27.1", "--lon", "122.9",
                                         "--scroll", "347.1", "-o", folder / output, "--temp-dir",
                                         temporaries.empty() ? copies : temporaries};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    bool copiesEmpty() const { return std::filesystem::is_empty(copies); }

    test::TempFolder folder;
    std::string copies = folder / "copies";
};

TEST_F(MemoryBudget, TheSameBytesThroughTilesAsFromTheWholeTexture)
{
    for (const char* filter : {"nearest", "bicubic"}) {
        SCOPED_TRACE(filter);
        const CliResult whole = RunCliWith(project("whole.tif", {"--filter", filter, "--width", "8192"}));
        ASSERT_EQ(whole.status, 0) << whole.err;
        const CliResult tiled =
            RunCliWith(project("tiled.tif", {"--filter", filter, "--width", "8192", "--memory", "94M"}));
        ASSERT_EQ(tiled.status, 0) << tiled.err;
        EXPECT_TRUE(FileBytes(folder / "whole.tif") == FileBytes(folder / "tiled.tif"));
        EXPECT_TRUE(copiesEmpty());
    }
}

TEST_F(MemoryBudget, ABudgetTooSmallIsRefusedAtOnceWithOneThatWorks)
{
    const CliResult refused = RunCliWith(project("out.tif", {"--memory", "20M"}));
    EXPECT_EQ(refused.status, 1);
    const size_t at = refused.err.find("(--memory ");
    ASSERT_NE(at, std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("the smallest that works is"), std::string::npos) << refused.err;
    EXPECT_FALSE(FileExists(folder / "out.tif"));
    EXPECT_TRUE(copiesEmpty());

    const std::string named = refused.err.substr(at + 10, refused.err.find(')', at) - at - 10);
    const CliResult taken = RunCliWith(project("out.tif", {"--memory", named}));
    EXPECT_EQ(taken.status, 0) << named << ": " << taken.err;

    const CliResult usage = RunCliWith(project("out.tif", {"--memory", "lots"}));
    EXPECT_EQ(usage.status, 2);
}

// The copy is made only where the texture is beyond the budget: a folder
// that cannot take it fails that run alone.
TEST_F(MemoryBudget, TheCopyIsMadeOnlyBeyondTheBudget)
{
    const CliResult tiled = RunCliWith(project("out.tif", {"--memory", "94M"}, folder / "none"));
    EXPECT_EQ(tiled.status, 1);
    EXPECT_EQ(tiled.err, "gyrelle-cli: cannot create a temporary tiled copy of the texture in " + folder / "none"
                             + ": No such file or directory\n");
    EXPECT_FALSE(FileExists(folder / "out.tif"));
    const CliResult whole = RunCliWith(project("out.tif", {"--memory", "1G"}, folder / "none"));
    EXPECT_EQ(whole.status, 0) << whole.err;
}

// A tiled TIFF is read from the file itself: no copy, so no folder for one.
TEST_F(MemoryBudget, ATiledTiffNeedsNoCopy)
{
    const imagefiles::Raster pattern =
        imagefiles::testing::PatternRaster(imagefiles::testing::FormOf(8192, 4096, ColourModel::Grey, 8), 2);
    TIFF* tif = TIFFOpen((folder / "tiles.tif").c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8192u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4096u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 512u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 128u);
    std::vector<uint8_t> tile(512 * 128);
    for (uint32_t y = 0; y < 4096; y += 128)
        for (uint32_t x = 0; x < 8192; x += 512) {
            for (uint32_t r = 0; r < 128; ++r)
                std::memcpy(tile.data() + r * 512, pattern.row(y + r) + x, 512);
            ASSERT_GE(TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), tile.data(), tmsize_t(tile.size())), 0);
        }
    TIFFClose(tif);

    std::vector<std::string> args = project("tiled.tif", {"--memory", "94M"}, folder / "none");
    args[1] = folder / "tiles.tif";
    const CliResult tiled = RunCliWith(args);
    ASSERT_EQ(tiled.status, 0) << tiled.err;
    const CliResult whole = RunCliWith(project("whole.tif", {}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_TRUE(FileBytes(folder / "whole.tif") == FileBytes(folder / "tiled.tif"));
}

// A texture that fails half-way through its copy leaves neither the copy nor
// an output behind.
TEST_F(MemoryBudget, AFailureLeavesNoCopyAndNoOutput)
{
    imagefiles::writeImageFile(folder / "sky.png",
                               imagefiles::testing::PatternRaster(
                                   imagefiles::testing::FormOf(8192, 4096, ColourModel::Grey, 8), 3));
    std::filesystem::resize_file(folder / "sky.png", std::filesystem::file_size(folder / "sky.png") / 2);
    std::vector<std::string> args = project("out.png", {"--memory", "94M"});
    args[1] = folder / "sky.png";
    const CliResult r = RunCliWith(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("PNG"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(folder / "out.png"));
    EXPECT_TRUE(copiesEmpty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3) << "sky.tif, sky.png, copies";
}

// Ctrl-C in the middle of a tiled run, in a process of its own.
TEST_F(MemoryBudget, AnInterruptedRunLeavesNoCopyAndNoOutput)
{
    const std::vector<std::string> args = project("out.tif", {"--memory", "94M", "--filter", "lanczos3"});
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    QProcess p;
    p.start(QStringLiteral(GYRELLE_CLI_PATH), list);
    ASSERT_TRUE(p.waitForStarted());
    const bool stillRunning = !p.waitForFinished(1500);
    // A finished run has no process id: 0 would signal this test's own
    // process group.
    if (stillRunning && p.processId() > 0)
        ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    if (stillRunning)
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ended by the signal";
    else
        ADD_FAILURE() << "the run ended before the signal: " << p.readAllStandardError().toStdString();
    EXPECT_TRUE(copiesEmpty());
    EXPECT_FALSE(FileExists(folder / "out.tif"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << "sky.tif, copies";
}

} // namespace
} // namespace gyrelle::cli::testing
