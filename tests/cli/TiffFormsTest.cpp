// TIFF textures in the forms other tools write, through `project`: signed
// and double samples project exactly as the float TIFF of the same values,
// YCbCr as the 8-bit RGB TIFF it reads as, through nearest and a filter; a
// file that leaves out some of its strips or planes writes nothing.
#include "CliFixture.h"

#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "imagefiles/LibraryFixtures.h"
#include "imagefiles/RasterSamples.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace gyrelle::cli::testing {
namespace {

using namespace imagefiles;
using imagefiles::testing::FormOf;
using imagefiles::testing::SameSamples;
using imagefiles::testing::ShortenTiffList;
using imagefiles::testing::WriteTiffWithLibtiff;
using Args = std::vector<std::string>;

// The angles are the same for each run, so two outputs can differ only through the texture and the
// options in more, which go after the output name.
CliResult Project(const std::string& texture, const std::string& output, const Args& more = {})
{
    Args args = {"project", texture, "--lat", "27.1", "--lon", "122.9", "--scroll", "347.1", "-o", output};
    args.insert(args.end(), more.begin(), more.end());
    return RunCliWith(args);
}

// A striped TIFF of `spp` samples per pixel, `bits` each, in `format`,
// `photometric` colours; `sample(i, y)` writes sample i of row y.
void WriteTiff(const std::string& name, uint32_t width, uint32_t height, uint16_t spp, uint16_t bits,
               uint16_t format, uint16_t photometric, const std::function<void(uint32_t, uint32_t, uint8_t*)>& sample,
               uint32_t rowsPerStrip = 4)
{
    // In this void function a failed ASSERT_TRUE records the failure and returns from WriteTiff
    // alone; the calling test goes on to its next statement.
    ASSERT_TRUE(WriteTiffWithLibtiff(
        name, "w",
        [&](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
            // Samples are interleaved, so one scanline holds all the samples of its row. The row
            // buffer below relies on this.
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            // With the default of 4 rows, a picture 32 rows high is stored as 8 strips.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
            // libtiff assumes 2 by 2 chroma subsampling for YCbCr unless told otherwise. With 1, 1
            // each pixel carries its own Cb and Cr, so a row is plainly 3 samples per pixel, as
            // the row buffer expects.
            if (photometric == PHOTOMETRIC_YCBCR)
                TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
            // A second or fourth sample is one more than grey or RGB accounts for, so the file has
            // to declare it; here it is declared as associated alpha.
            if (spp == 4 || spp == 2) {
                const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
                TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
            }
        },
        [&](TIFF* tif) {
            // Holds for whole-byte samples: 8, 16, 32 or 64 bits give 1, 2, 4 or 8 bytes. For 64
            // pixels of 4 doubles the row is 64 * 4 * 8 = 2048 bytes.
            const size_t bytes = bits / 8u;
            std::vector<uint8_t> row(size_t(width) * spp * bytes);
            for (uint32_t y = 0; y < height; ++y) {
                // i counts samples along the row, not pixels: with 3 samples per pixel, i = 7 is
                // the second sample of pixel 2.
                for (uint32_t i = 0; i < width * uint32_t(spp); ++i)
                    sample(i, y, &row[i * bytes]);
                // Rows go in ascending order, as libtiff needs for compressed strips, which it
                // cannot write at random.
                if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
                    return false;
            }
            return true;
        }));
}

// Copies sizeof(T) bytes in the machine's own byte order, with no demand on the alignment of the
// target. T must be as wide as the file's bits per sample, or the value would spill into the next
// sample or leave part of its own unset.
template <typename T> void Store(uint8_t* to, T v) { std::memcpy(to, &v, sizeof v); }

TEST_F(CliTest, SignedAndDoubleTiffsProjectAsTheFloatTiffOfTheirValues)
{
    struct Case {
        const char* name;
        uint16_t spp, bits, format;
        // A double holds each int8, int16 and int32 value exactly, so one signature serves all the
        // cases without loss.
        std::function<double(uint32_t, uint32_t)> value; // sample i of row y
    };
    // Unsigned arithmetic wraps, so the values are scattered but repeatable: both files of a case
    // get the same ones. For i = 1, y = 0 it gives 0x9E3779B1, from which the int16 case takes
    // bits 8 to 23, 0x3779 = 14201.
    auto hash = [](uint32_t i, uint32_t y) { return (i * 2654435761u) ^ (y * 40503u); };
    // The integer values convert to float without rounding: the int32 ones stay within ±10000000,
    // below 2^24 = 16777216. The double colours are sevenths from -1000/7 to 1000/7, which mostly
    // do not fit a float exactly, so that case also covers the rounding. Its alpha runs from 0 to
    // 1 in thousandths.
    const Case cases[] = {
        {"int16 grey", 1, 16, SAMPLEFORMAT_INT,
         [&](uint32_t i, uint32_t y) { return double(int16_t(uint16_t(hash(i, y) >> 8))); }},
        {"int8 rgb", 3, 8, SAMPLEFORMAT_INT, [&](uint32_t i, uint32_t y) { return double(int8_t(hash(i, y) >> 3)); }},
        {"int32 rgb", 3, 32, SAMPLEFORMAT_INT,
         [&](uint32_t i, uint32_t y) { return double(int32_t(hash(i, y) % 20000001u) - 10000000); }},
        {"double rgba", 4, 64, SAMPLEFORMAT_IEEEFP,
         [&](uint32_t i, uint32_t y) {
             return i % 4 == 3 ? double(hash(i, y) % 1001) / 1000.0 : double(int32_t(hash(i, y) % 2001) - 1000) / 7.0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t width = 64, height = 32;
        const ColourModel model = c.spp == 1 ? ColourModel::Grey : c.spp == 3 ? ColourModel::Rgb : ColourModel::Rgba;
        // The raster starts with undefined contents; the loops below must fill each sample of each
        // row before it is written.
        Raster floats = Raster::uninitialised(FormOf(width, height, model, 32, SampleKind::Float));
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t i = 0; i < width * c.spp; ++i) {
                // The reference takes the nearest float here; the projection of the double TIFF
                // has to arrive at the same rounding.
                const float f = float(c.value(i, y));
                std::memcpy(floats.row(y) + 4 * i, &f, 4);
            }
        writeImageFile("floats.tif", floats);
        WriteTiff("stored.tif", width, height, c.spp, c.bits, c.format,
                  c.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK, [&](uint32_t i, uint32_t y, uint8_t* to) {
                      // The cast follows format and bits so that Store writes exactly one sample
                      // of the file. The integer casts lose nothing, as each value was made from
                      // an integer of that width.
                      const double v = c.value(i, y);
                      if (c.format == SAMPLEFORMAT_IEEEFP)
                          Store(to, v);
                      else if (c.bits == 8)
                          Store(to, int8_t(v));
                      else if (c.bits == 16)
                          Store(to, int16_t(v));
                      else
                          Store(to, int32_t(v));
                  });
        // No options means the default, nearest. The area run also shrinks the picture from 64 to
        // 40 pixels wide, so its output samples are blends of several texture samples.
        for (const Args& filter : {Args{}, Args{"--filter", "bicubic"}, Args{"--filter", "area", "--width", "40"}}) {
            // Element 1 is the filter's name, after "--filter"; the empty list has no such element
            // and needs its own label.
            SCOPED_TRACE(filter.empty() ? "nearest" : filter[1]);
            const CliResult stored = Project("stored.tif", "from-stored.tif", filter);
            ASSERT_EQ(stored.status, 0) << stored.err;
            ASSERT_EQ(Project("floats.tif", "from-floats.tif", filter).status, 0);
            const Raster got = readImage("from-stored.tif");
            // The output is 32-bit float for the integer textures and the double one alike; the
            // sample comparison that follows would mean little if the forms differed.
            EXPECT_EQ(got.layout(), (PixelLayout{model, 32, SampleKind::Float}));
            EXPECT_TRUE(SameSamples(readImage("from-floats.tif"), got));
        }
        // Float samples go to TIFF only, whatever they came from.
        const CliResult png = Project("stored.tif", "stored.png");
        EXPECT_EQ(png.status, 1);
        EXPECT_FALSE(FileExists("stored.png"));
    }
}

TEST_F(CliTest, AYCbCrTiffProjectsAsTheRgbTiffItReadsAs)
{
    // Y, Cb, Cr per pixel: grey levels and colours between.
    WriteTiff("ycbcr.tif", 64, 32, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_YCBCR, [](uint32_t i, uint32_t y, uint8_t* to) {
        // Y runs from 16 to 235, Cb from 100 to 155 and Cr from 128 to 167, all within a byte. For
        // i = 7, y = 2 the pixel is x = 2 and the sample is Cb: 100 + (2 + 2) % 56 = 104.
        const uint32_t x = i / 3;
        *to = uint8_t(i % 3 == 0 ? (x * 3 + y * 5) % 220 + 16 : i % 3 == 1 ? 100 + (x + y) % 56 : 128 + (x * y) % 40);
    });
    // The reader turns YCbCr into RGB. Writing that raster back as rgb.tif gives a reference with
    // the same pixels and no colour conversion left to do.
    const Raster read = readImage("ycbcr.tif");
    ASSERT_EQ(read.layout(), (PixelLayout{ColourModel::Rgb, 8, SampleKind::Unsigned}));
    writeImageFile("rgb.tif", read);
    for (const Args& filter : {Args{}, Args{"--filter", "lanczos3"}}) {
        SCOPED_TRACE(filter.empty() ? "nearest" : filter[1]);
        ASSERT_EQ(Project("ycbcr.tif", "from-ycbcr.tif", filter).status, 0);
        ASSERT_EQ(Project("rgb.tif", "from-rgb.tif", filter).status, 0);
        EXPECT_TRUE(SameSamples(readImage("from-rgb.tif"), readImage("from-ycbcr.tif")));
        ASSERT_EQ(Project("ycbcr.tif", "from-ycbcr.bmp", filter).status, 0);
        ASSERT_EQ(Project("rgb.tif", "from-rgb.bmp", filter).status, 0);
        // The BMP outputs must agree byte for byte, headers included, while the TIFF outputs are
        // compared by their samples.
        EXPECT_EQ(FileBytes("from-ycbcr.bmp"), FileBytes("from-rgb.bmp"));
    }
}

TEST_F(CliTest, ATiffMissingStripsOrPlanesWritesNothing)
{
    struct Case {
        const char* name;
        uint16_t spp;
        uint16_t planar;
        // The number of entries kept in both strip lists. Keeping 8 of 24 in the planar case
        // leaves the first plane, red, complete and the other two without strips.
        uint32_t listed;
        const char* message;
    };
    // 32 rows at 4 per strip make 8 strips. Interleaved samples need those 8 entries; separate
    // planes need 8 for each of 3 colours, 24 in all.
    const Case cases[] = {
        {"short offsets", 3, PLANARCONFIG_CONTIG, 3,
         "TIFF file is damaged (it lists 3 strip offsets where its 8 strips need 8)"},
        {"green and blue planes", 3, PLANARCONFIG_SEPARATE, 8,
         "TIFF file is damaged (it lists 8 strip offsets where its 3 colour planes of 8 strips need 24: the green "
         "and blue planes are missing)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteTiffWithLibtiff(
            "holes.tif", "w",
            [&](TIFF* tif) {
                TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
                TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 32);
                TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.spp);
                TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
                TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.planar);
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
            },
            [](TIFF* tif) {
                std::vector<uint8_t> strip(size_t(TIFFStripSize(tif)), 99);
                // The file is first written whole. libtiff counts the strips of all planes, so
                // this loop runs 8 times for interleaved samples and 24 times for separate planes.
                for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
                    if (TIFFWriteEncodedStrip(tif, s, strip.data(), tmsize_t(strip.size())) < 0)
                        return false;
                return true;
            }));
        std::string bytes = FileBytes("holes.tif");
        std::vector<uint8_t> file(bytes.begin(), bytes.end());
        // Offsets and byte counts describe the same strips, so both lists are cut to the same
        // length; otherwise the file would have a second fault, a disagreement between them.
        ASSERT_TRUE(ShortenTiffList(file, TIFFTAG_STRIPOFFSETS, c.listed));
        ASSERT_TRUE(ShortenTiffList(file, TIFFTAG_STRIPBYTECOUNTS, c.listed));
        FILE* f = std::fopen("holes.tif", "wb");
        ASSERT_TRUE(f);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        // The refusal must not depend on the output kind or on whether a filter is used, so each
        // damaged file goes through all six combinations.
        for (const char* output : {"out.tif", "out.png", "out.bmp"})
            for (const Args& filter : {Args{}, Args{"--filter", "bilinear"}}) {
                const CliResult r = Project("holes.tif", output, filter);
                EXPECT_EQ(r.status, 1) << output;
                EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
                EXPECT_FALSE(FileExists(output));
            }
    }
}

} // namespace
} // namespace gyrelle::cli::testing
