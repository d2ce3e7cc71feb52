// FITS skies on the command line: the file names its frame, so --to alone
// turns it, and the output's WCS names the frame it was turned into.
#include "CliFixture.h"

#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"

#include <fitsio.h>

#include <cstring>

namespace gyrelle::cli::testing {
namespace {

// Runs the project command on a 16-bit galactic sky, written anew as sky.fits before each test,
// and checks how the frame held in a FITS file stands in for --from. Results are read two ways:
// raw keywords through cfitsio, and the header as ImageReader sees it. The refusals are told apart
// by exit status, 1 when the picture does not fit the request and 2 when the options themselves
// are wrong.
class FitsProject : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        imagefiles::RasterForm form;
        form.width = 64;
        form.height = 32;
        form.layout = {imagefiles::ColourModel::Grey, 16, imagefiles::SampleKind::Unsigned};
        imagefiles::Raster sky = imagefiles::Raster::uninitialised(form);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                // Each pixel gets its own level, since y stays below 1000, and the largest, 63 *
                // 1000 + 31 = 63031, still fits in 16 bits.
                const uint16_t v = uint16_t(x * 1000 + y);
                // Rows are addressed in bytes, so pixel x starts at 2 * x.
                std::memcpy(sky.row(y) + 2 * x, &v, 2);
            }
        imagefiles::WriteSettings settings;
        settings.skyFrame = SkyFrame::Galactic;
        imagefiles::writeImageFile("sky.fits", sky, settings);
    }
};

std::string keyword(const std::string& file, const char* key)
{
    fitsfile* f = nullptr;
    int status = 0;
    char value[FLEN_VALUE] = {};
    // The diskfile form takes the name literally, without cfitsio's bracket syntax. The read does
    // nothing once status is nonzero, so one test at the end covers all the calls; a failure comes
    // back as "status N", which shows up in the failed comparison.
    fits_open_diskfile(&f, file.c_str(), READONLY, &status);
    fits_read_key(f, TSTRING, key, value, nullptr, &status);
    fits_close_file(f, &status);
    return status == 0 ? value : "status " + std::to_string(status);
}

TEST_F(FitsProject, TheFileGivesFromAndTheOutputNamesTo)
{
    const CliResult r = RunCliWith({"project", "sky.fits", "--to", "equatorial", "-o", "eq.fits"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(keyword("eq.fits", "CTYPE1"), "RA---CAR");
    EXPECT_EQ(keyword("eq.fits", "RADESYS"), "ICRS");
    const auto reader = imagefiles::openImage("eq.fits");
    EXPECT_EQ(reader->header().skyFrame, SkyFrame::Equatorial);
    EXPECT_EQ(reader->header().form.layout.bitsPerSample, 16);

    // The same as naming the frame, and as the angles frames prints.
    ASSERT_EQ(RunCliWith({"project", "sky.fits", "--from", "galactic", "--to", "equatorial", "-o", "named.fits"}).status, 0);
    // Equal bytes mean that neither the pixels nor the header may depend on whether --from was
    // typed or taken from the file.
    EXPECT_EQ(FileBytes("eq.fits"), FileBytes("named.fits"));

    // And back: the output's own frame is read as its --from.
    ASSERT_EQ(RunCliWith({"project", "eq.fits", "--to", "galactic", "-o", "back.fits"}).status, 0);
    EXPECT_EQ(keyword("back.fits", "CTYPE1"), "GLON-CAR");
}

TEST_F(FitsProject, AFrameTheFileContradictsAndCompressionAreRefused)
{
    const CliResult wrong = RunCliWith({"project", "sky.fits", "--from", "ecliptic", "--to", "equatorial", "-o", "x.fits"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("drawn in galactic coordinates, not ecliptic"), std::string::npos) << wrong.err;
    EXPECT_FALSE(FileExists("x.fits"));
    const CliResult compressed =
        RunCliWith({"project", "sky.fits", "--to", "equatorial", "--compression", "9", "-o", "x.fits"});
    // Status 2, not 1: the sky itself is fine here, and the option is what is refused.
    EXPECT_EQ(compressed.status, 2);
    EXPECT_FALSE(FileExists("x.fits"));
    // A texture that names no frame needs --from.
    imagefiles::RasterForm form;
    form.width = 8;
    form.height = 4;
    imagefiles::Raster plain = imagefiles::Raster::uninitialised(form);
    // The raster starts uninitialised, so every byte of each row is set before it is written.
    for (uint32_t y = 0; y < 4; ++y)
        std::memset(plain.row(y), 9, form.rowBytes());
    imagefiles::writeImageFile("plain.png", plain);
    const CliResult none = RunCliWith({"project", "plain.png", "--to", "equatorial"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("names no sky frame"), std::string::npos) << none.err;
}

} // namespace
} // namespace gyrelle::cli::testing
