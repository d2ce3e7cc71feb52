// Named frames become angle texts that read back as the very angles, in
// either separator, and mean the same mapping as the rotation.
#include "calibration/FrameRotation.h"
#include "commands/FrameAngles.h"
#include "commands/NumberText.h"

#include <gtest/gtest.h>

namespace gyrelle::test {
namespace {

TEST(FrameAngles, TextsReadBackAsTheExactAnglesInEitherSeparator)
{
    constexpr SkyFrame frames[] = {SkyFrame::Equatorial, SkyFrame::Galactic, SkyFrame::Ecliptic,
                                   SkyFrame::Supergalactic};
    // Two separators times sixteen ordered pairs of frames, a frame paired with itself included.
    for (const DecimalSeparator& separator : {DecimalSeparator(), DecimalSeparator(",")})
        for (const SkyFrame from : frames)
            for (const SkyFrame to : frames) {
                const RotationAngles a = frameAngles(from, to);
                const AngleTexts t = FrameAngleTexts(from, to, separator);
                // The other separator must not occur at all, which catches a text written with a
                // fixed "." or ",".
                EXPECT_EQ(t.latitude.find(separator.text() == "." ? ',' : '.'), std::string::npos);
                // Compared without tolerance: a text with fewer digits than the angle needs would
                // read back as a neighbouring value and fail.
                EXPECT_EQ(StrToFloat(t.latitude, separator), a.latitude) << t.latitude;
                EXPECT_EQ(StrToFloat(t.longitude, separator), a.longitude) << t.longitude;
                EXPECT_EQ(StrToFloat(t.scroll, separator), a.scroll) << t.scroll;
            }
}

TEST(FrameAngles, OutputNamesCarryTheFrames)
{
    EXPECT_EQ(FramesOutputFileName("sky.png", SkyFrame::Galactic, SkyFrame::Equatorial), "sky-galactic-equatorial.bmp");
    // Four characters go whatever they are, not the extension as such: "dust.fits" loses "fits"
    // and keeps its dot, hence "dust.-galactic".
    EXPECT_EQ(FramesOutputFileName("dust.fits", SkyFrame::Galactic, SkyFrame::Ecliptic), "dust.-galactic-ecliptic.bmp");
}

} // namespace
} // namespace gyrelle::test
