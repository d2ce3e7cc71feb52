// The cap on a JPEG's scans: each scan is a pass over the whole picture's
// coefficients, so their number is bounded, not the file's size.
#include "ProgressiveJpeg.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/RasterBudget.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace gyrelle::imagefiles::testing {
namespace {

class ScanCap : public ::testing::Test {
protected:
    void TearDown() override { setMaxJpegScans(before_); }

private:
    int before_ = maxJpegScans();
};

TEST_F(ScanCap, AFileOfMoreScansThanTheCapIsRefusedAndOneAtTheCapIsRead)
{
    EXPECT_EQ(maxJpegScans(), 1000);
    const struct {
        int cap, scans; // the DC scan and scans - 1 AC scans
        const char* failure; // nullptr: read
    } cases[] = {
        {10, 20, "JPEG file has more than 10 scans, more than any picture needs"},
        {10, 11, "JPEG file has more than 10 scans, more than any picture needs"},
        {10, 10, nullptr},
        {1000, 1001, "JPEG file has more than 1000 scans, more than any picture needs"},
        {1000, 1000, nullptr},
    };
    for (const auto& c : cases) {
        setMaxJpegScans(c.cap);
        const std::vector<uint8_t> bytes = gyrelle::testing::ProgressiveGreyJpeg(c.scans - 1);
        try {
            const Raster raster = openImage(memorySource(bytes.data(), bytes.size()), FileKind::Jpeg)->read();
            EXPECT_EQ(c.failure, nullptr) << c.scans << " scans read under a cap of " << c.cap;
            ASSERT_EQ(raster.width(), 8u);
            EXPECT_EQ(raster.row(7)[7], 128); // every coefficient 0: mid grey
        } catch (const Exception& e) {
            ASSERT_NE(c.failure, nullptr) << e.message();
            EXPECT_EQ(e.message(), c.failure);
        }
    }
}

} // namespace
} // namespace gyrelle::imagefiles::testing
