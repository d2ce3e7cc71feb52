// OpenEXR skies on the command line: nearest copies every half and float
// sample exactly, the filters keep half as half and never clamp, NaN and
// infinities go through a half sky as through a float one, and outputs of
// other kinds take the samples as far as they can hold them.
#include "CliFixture.h"

#include "imagefiles/HealpixFile.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "imagefiles/RasterSamples.h"
#include "cli/CliCommands.h"
#include "commands/ProjectCommand.h"
#include "platform/HalfFloat.h"
#include "projection/MapToSource.h"
#include "render/ExactBands.h"
#include "render/ImageFile.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

namespace gyrelle::cli::testing {
namespace {

using namespace imagefiles;
using imagefiles::testing::FormOf;
using imagefiles::testing::PatternRaster;
using imagefiles::testing::SameSamples;
using Args = std::vector<std::string>;

// The latitude stands last so that a test can leave it out and still pass options. Longitude and
// scroll are fixed, and Expected below repeats them: change one and the other must follow.
CliResult Project(const std::string& texture, const std::string& output, const Args& more = {},
                  const char* lat = "27.1")
{
    Args args = {"project", texture, "--lat", lat, "--lon", "122.9", "--scroll", "347.1", "-o", output};
    args.insert(args.end(), more.begin(), more.end());
    return RunCliWith(args);
}

// The output the exact mapping itself says, pixel by pixel, at `lat`.
Raster Expected(const Raster& texture, const char* lat)
{
    const MappingSetup setup =
        ParseMappingSetup({lat, "122.9", "347.1"}, kCommandLineSeparator, int32_t(texture.width()));
    Raster out = Raster::uninitialised(texture.form());
    const size_t pixel = size_t(texture.layout().bytesPerPixel());
    const std::vector<uint8_t> black = render::BlackPixel(texture.form());
    for (uint32_t y = 0; y < texture.height(); ++y) {
        if (int64_t(y) >= setup.geometry.height) {
            std::memcpy(out.row(y), texture.row(y), texture.stride());
            continue;
        }
        for (uint32_t x = 0; x < texture.width(); ++x) {
            const SourcePixel p = MapToSource(setup, int32_t(x), int32_t(y));
            // A negative column or row turns into a huge unsigned number and fails the same
            // comparison as one past the edge. Only an inside source may be read.
            const bool inside = uint32_t(p.column) < texture.width() && uint32_t(p.row) < texture.height();
            std::memcpy(out.row(y) + x * pixel,
                        inside ? texture.row(uint32_t(p.row)) + size_t(p.column) * pixel : black.data(), pixel);
        }
    }
    return out;
}

// Sample i of row y as a float, half or float.
float sampleAt(const Raster& r, uint32_t y, size_t i)
{
    // The index counts samples, not pixels: channel c of pixel x is x * channels + c. Whatever is
    // not half is read as a 4-byte float, so integer rasters must not be passed; the tests read
    // those bytes themselves.
    if (r.layout().kind == SampleKind::Half) {
        uint16_t h;
        std::memcpy(&h, r.row(y) + 2 * i, 2);
        return halfToFloat(h);
    }
    float f;
    std::memcpy(&f, r.row(y) + 4 * i, 4);
    return f;
}

// A sky of `form` whose sample c of pixel (x, y) is value(x, y, c).
Raster Painted(const RasterForm& form, const std::function<float(uint32_t, uint32_t, int)>& value)
{
    Raster r = Raster::uninitialised(form);
    const int channels = form.layout.channels();
    for (uint32_t y = 0; y < form.height; ++y)
        for (uint32_t x = 0; x < form.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const float v = value(x, y, c);
                // For RGBA, channel 2 of pixel 3 is sample 3 * 4 + 2 = 14, which begins at byte 28
                // of a half row and at byte 56 of a float row.
                const size_t i = size_t(x) * size_t(channels) + size_t(c);
                // The form must be half or 32-bit float, since the other branch writes four bytes
                // per sample. A half form narrows the value, so twins in half and float agree
                // exactly only for values a half can hold.
                if (form.layout.kind == SampleKind::Half) {
                    const uint16_t h = floatToHalf(v);
                    std::memcpy(r.row(y) + 2 * i, &h, 2);
                } else {
                    std::memcpy(r.row(y) + 4 * i, &v, 4);
                }
            }
    return r;
}

class ExrSkies : public CliTest {};

TEST_F(ExrSkies, NearestCopiesEveryHalfAndFloatSampleExactly)
{
    const ColourModel models[] = {ColourModel::Grey, ColourModel::GreyAlpha, ColourModel::Rgb, ColourModel::Rgba};
    int n = 0;
    for (const ColourModel model : models)
        for (const SampleKind kind : {SampleKind::Half, SampleKind::Float})
            for (const bool tiled : {false, true}) {
                // 64 wide, 40 high: rows 32 … 39 are the texture's own.
                const Raster texture =
                    PatternRaster(FormOf(64, 40, model, kind == SampleKind::Half ? 16 : 32, kind), uint32_t(n++));
                WriteSettings s;
                s.exrTiled = tiled;
                // Compression and tiling change together, so an output that fell back to one fixed
                // setting would fail for one of the two skies.
                s.exrCompression = tiled ? ExrCompression::Piz : ExrCompression::Zip;
                writeImageFile("sky.exr", texture, s);
                // At latitude 100 some sources lie above the texture, so the second run also
                // checks what black is in each form.
                for (const char* lat : {"27.1", "100"}) {
                    SCOPED_TRACE(describeLayout(texture.layout()) + (tiled ? ", tiled" : "") + ", latitude " + lat);
                    const CliResult r = Project("sky.exr", "out.exr", {}, lat);
                    ASSERT_EQ(r.status, 0) << r.err;
                    const auto reader = openImage("out.exr");
                    // The texture's compression and tiling are kept.
                    EXPECT_EQ(reader->header().exrCompression, s.exrCompression);
                    EXPECT_EQ(reader->header().tiled, tiled);
                    EXPECT_TRUE(SameSamples(Expected(texture, lat), reader->read()));
                }
            }
}

TEST_F(ExrSkies, FiltersKeepHalfAndValuesPastOneAndBelowZero)
{
    // A flat sky comes back exactly through every filter and size; a busy one
    // keeps its range.
    const RasterForm form = FormOf(64, 32, ColourModel::Rgba, 16, SampleKind::Half);
    // A clamp to the unit range would cut 5, -2 and 1000 to 1, 0 and 1, and a half holds all of
    // them exactly. With alpha at 1, weighting by alpha changes nothing.
    writeImageFile("flat.exr", Painted(form, [](uint32_t, uint32_t, int c) {
                       const float v[4] = {5.0f, -2.0f, 1000.0f, 1.0f};
                       return v[c];
                   }));
    writeImageFile("busy.exr", Painted(FormOf(64, 32, ColourModel::Rgb, 16, SampleKind::Half),
                                       [](uint32_t x, uint32_t y, int c) {
                                           // The wave runs between about -6 and 6, with a phase
                                           // shift per channel. The limits of -3 and 3 checked
                                           // below leave room for the smoothing of the filters,
                                           // yet lie well outside 0 to 1.
                                           return 6.0f * std::sin(0.3f * float(x) + float(c)) * std::cos(0.25f * float(y));
                                       }));
    // The sizes keep the 2 to 1 shape and cover filtering at the same size, reducing and
    // enlarging.
    for (const char* filter : {"bilinear", "bicubic", "lanczos3", "area"})
        for (const char* size : {"64x32", "40x20", "100x50"}) {
            SCOPED_TRACE(std::string(filter) + " " + size);
            ASSERT_EQ(Project("flat.exr", "flat-out.exr", {"--filter", filter, "--size", size}).status, 0);
            const Raster flat = readImage("flat-out.exr");
            ASSERT_EQ(flat.layout(), form.layout);
            for (uint32_t y = 0; y < flat.height(); ++y)
                for (uint32_t x = 0; x < flat.width(); ++x) {
                    // Exact equality is asked for: blending equal values must return the value
                    // itself, also where a filter has negative weights, as bicubic and Lanczos do.
                    ASSERT_EQ(sampleAt(flat, y, 4 * x), 5.0f) << x << ", " << y;
                    ASSERT_EQ(sampleAt(flat, y, 4 * x + 1), -2.0f) << x << ", " << y;
                    ASSERT_EQ(sampleAt(flat, y, 4 * x + 2), 1000.0f) << x << ", " << y;
                    ASSERT_EQ(sampleAt(flat, y, 4 * x + 3), 1.0f) << x << ", " << y;
                }
            ASSERT_EQ(Project("busy.exr", "busy-out.exr", {"--filter", filter, "--size", size}).status, 0);
            const Raster busy = readImage("busy-out.exr");
            ASSERT_EQ(busy.layout().kind, SampleKind::Half);
            float low = 0, high = 0;
            for (uint32_t y = 0; y < busy.height(); ++y)
                for (size_t i = 0; i < size_t(busy.width()) * 3; ++i) {
                    low = std::min(low, sampleAt(busy, y, i));
                    high = std::max(high, sampleAt(busy, y, i));
                }
            EXPECT_LT(low, -3.0f);
            EXPECT_GT(high, 3.0f);
        }
}

// A half sky filters as the same sky in float and is then narrowed, NaN holes
// and infinite patches included: the float filters' handling of them (never
// blended, FilteredDepthTest) is the half ones'.
TEST_F(ExrSkies, AHalfSkyFiltersAsItsFloatSkyNarrowedNanAndInfinitiesIncluded)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The first sky is infinite in its colours throughout; the second mixes a NaN hole, a patch
    // whose green is minus infinity, and finite values from -2.5 to 5.375 in steps of an eighth.
    const std::function<float(uint32_t, uint32_t, int)> skies[] = {
        [&](uint32_t, uint32_t, int) { return inf; },
        [&](uint32_t x, uint32_t y, int c) {
            if (x >= 10 && x < 20 && y >= 12 && y < 22) return nan;
            if (x >= 40 && x < 50 && y >= 8 && y < 18) return c == 1 ? -inf : inf;
            // Values a half holds exactly, past 1 and below 0.
            return float(int(x * 5 + y * 11 + uint32_t(c) * 3) % 64 - 20) / 8.0f;
        },
    };
    for (const auto& sky : skies)
        for (const ColourModel model : {ColourModel::Rgb, ColourModel::Rgba}) {
            writeImageFile("sky.tif", Painted(FormOf(64, 32, model, 32, SampleKind::Float), [&](uint32_t x, uint32_t y, int c) {
                               // Alpha is held at 1 in both files, so holes and infinities occur
                               // in the colours alone. An RGB sky has no channel 3 and is painted
                               // by the sky function throughout.
                               return c == 3 ? 1.0f : sky(x, y, c);
                           }));
            writeImageFile("sky.exr", Painted(FormOf(64, 32, model, 16, SampleKind::Half), [&](uint32_t x, uint32_t y, int c) {
                               return c == 3 ? 1.0f : sky(x, y, c);
                           }));
            for (const char* filter : {"bilinear", "bicubic", "lanczos3", "area"})
                for (const char* size : {"64x32", "32x16", "100x50"}) {
                    SCOPED_TRACE(std::string(filter) + " " + size + (model == ColourModel::Rgba ? " with alpha" : ""));
                    ASSERT_EQ(Project("sky.exr", "half.exr", {"--filter", filter, "--size", size}).status, 0);
                    ASSERT_EQ(Project("sky.tif", "float.tif", {"--filter", filter, "--size", size}).status, 0);
                    const Raster half = readImage("half.exr"), single = readImage("float.tif");
                    ASSERT_EQ(half.layout().kind, SampleKind::Half);
                    size_t infinities = 0;
                    for (uint32_t y = 0; y < half.height(); ++y)
                        for (size_t i = 0; i < size_t(half.width()) * size_t(half.layout().channels()); ++i) {
                            const float f = sampleAt(single, y, i);
                            uint16_t h;
                            std::memcpy(&h, half.row(y) + 2 * i, 2);
                            // NaN equals nothing, itself included, and it can have many bit
                            // patterns, so it is tested by kind. The other values are compared by
                            // their half bits, which also tells 0 from -0.
                            if (std::isnan(f)) {
                                ASSERT_TRUE(std::isnan(halfToFloat(h))) << i << ", " << y;
                            } else {
                                ASSERT_EQ(h, floatToHalf(f)) << f << " at " << i << ", " << y;
                                infinities += std::isinf(f);
                            }
                        }
                    // Guards against an empty comparison: were the infinities lost in both outputs
                    // alike, the samples would still agree.
                    EXPECT_GT(infinities, 0u);
                }
        }
}

// Cube faces, a dome frame and a HEALPix map of a half sky are those of the
// same sky in float, narrowed: each route reads the half samples as numbers,
// never as 16-bit levels.
TEST_F(ExrSkies, CubeFacesDomeAndHealpixOfAHalfSkyAreItsFloatSkys)
{
    const auto sky = [](uint32_t x, uint32_t y, int c) {
        // Gives -2.5 to 5.375 in eighths, all exact in a half. At x = 10, y = 3, c = 1 the sum is
        // 50 + 33 + 3 = 86, which leaves 22 after the remainder, so the value is (22 - 20) / 8 =
        // 0.25.
        return float(int(x * 5 + y * 11 + uint32_t(c) * 3) % 64 - 20) / 8.0f;
    };
    writeImageFile("sky.exr", Painted(FormOf(64, 32, ColourModel::Rgb, 16, SampleKind::Half), sky));
    writeImageFile("sky.tif", Painted(FormOf(64, 32, ColourModel::Rgb, 32, SampleKind::Float), sky));
    const struct {
        Args options;
        // Each suffix is put between the stem and the extension, so -px stands for half-px.exr and
        // float-px.tif; the empty one is the single dome image. The area run compares its first
        // and last face.
        std::vector<const char*> files; // written for output "half.exr" or "float.tif"
    } forms[] = {
        {{"--cube", "12", "--filter", "bilinear"}, {"-px", "-nx", "-py", "-ny", "-pz", "-nz"}},
        {{"--cube", "12", "--filter", "area"}, {"-px", "-nz"}},
        {{"--dome", "24", "--filter", "bicubic"}, {""}},
    };
    for (const auto& form : forms) {
        // The fourth option is read without a check, so each entry needs at least four, with the
        // filter's name in that place.
        SCOPED_TRACE(form.options[0] + " " + form.options[3]);
        ASSERT_EQ(Project("sky.exr", "half.exr", form.options).status, 0);
        ASSERT_EQ(Project("sky.tif", "float.tif", form.options).status, 0);
        for (const char* suffix : form.files) {
            const Raster h = readImage(std::string("half") + suffix + ".exr");
            const Raster f = readImage(std::string("float") + suffix + ".tif");
            ASSERT_EQ(h.layout().kind, SampleKind::Half) << suffix;
            ASSERT_EQ(f.layout().kind, SampleKind::Float) << suffix;
            for (uint32_t y = 0; y < h.height(); ++y)
                for (size_t i = 0; i < size_t(h.width()) * 3; ++i) {
                    uint16_t bits;
                    std::memcpy(&bits, h.row(y) + 2 * i, 2);
                    // The float file is narrowed here, in the test, so equal bits mean that the
                    // half route gives what the float route gives once narrowed.
                    ASSERT_EQ(bits, floatToHalf(sampleAt(f, y, i))) << suffix << " " << i << ", " << y;
                }
        }
    }
    ASSERT_EQ(Project("sky.exr", "half.fits", {"--healpix", "4"}).status, 0);
    ASSERT_EQ(Project("sky.tif", "float.fits", {"--healpix", "4"}).status, 0);
    const HealpixPixels h = HealpixReader::open("half.fits")->read();
    const HealpixPixels f = HealpixReader::open("float.fits")->read();
    ASSERT_EQ(h.header.channels, f.header.channels);
    // A HEALPix map of side 4 has 12 * 4 * 4 = 192 pixels, each with one value per channel.
    const size_t values = size_t(12 * 4 * 4) * size_t(h.header.channels);
    // The allowed gap is absolute for small values and relative for large ones: 0.00001 up to 1,
    // and 0.00005 for a value of 5.
    for (size_t i = 0; i < values; ++i)
        ASSERT_NEAR(h.values()[i], f.values()[i], 1e-5f * std::max(1.0f, std::fabs(f.values()[i]))) << i;
}

TEST_F(ExrSkies, OtherOutputsOfAHalfSkyHoldItAsFarAsTheyCan)
{
    const Raster texture = PatternRaster(FormOf(64, 32, ColourModel::Rgb, 16, SampleKind::Half), 5);
    writeImageFile("sky.exr", texture);
    // TIFF: 32-bit float, each sample the half's value.
    ASSERT_EQ(Project("sky.exr", "out.tif").status, 0);
    // This stays in half, and sampleAt widens it for the comparison. Each finite half has an exact
    // float equal, so no tolerance is needed.
    const Raster expected = Expected(texture, "27.1");
    const Raster tiff = readImage("out.tif");
    ASSERT_EQ(tiff.layout(), (PixelLayout{ColourModel::Rgb, 32, SampleKind::Float}));
    for (uint32_t y = 0; y < 32; ++y)
        for (size_t i = 0; i < 64 * 3; ++i)
            ASSERT_EQ(sampleAt(tiff, y, i), sampleAt(expected, y, i)) << i << ", " << y;
    // PNG, JPEG and BMP hold no floating-point samples: refused, nothing written.
    for (const char* out : {"out.png", "out.jpg", "out.bmp"}) {
        const CliResult r = Project("sky.exr", out, {"--filter", "bilinear"});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(r.err.find("holds no floating-point samples"), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(out));
    }
}

TEST_F(ExrSkies, OtherSkiesGiveHalfForEightBitsAndFloatForSixteen)
{
    const Raster eight = PatternRaster(FormOf(64, 32, ColourModel::Rgb, 8), 2);
    const Raster sixteen = PatternRaster(FormOf(64, 32, ColourModel::GreyAlpha, 16), 3);
    writeImageFile("eight.png", eight);
    writeImageFile("sixteen.png", sixteen);
    ASSERT_EQ(Project("eight.png", "eight.exr").status, 0);
    ASSERT_EQ(Project("sixteen.png", "sixteen.exr").status, 0);
    const Raster e = readImage("eight.exr"), s = readImage("sixteen.exr");
    ASSERT_EQ(e.layout(), (PixelLayout{ColourModel::Rgb, 16, SampleKind::Half}));
    ASSERT_EQ(s.layout(), (PixelLayout{ColourModel::GreyAlpha, 32, SampleKind::Float}));
    const Raster e0 = Expected(eight, "27.1"), s0 = Expected(sixteen, "27.1");
    for (uint32_t y = 0; y < 32; ++y)
        for (size_t i = 0; i < 64 * 2; ++i) {
            // Just below 1 a half has steps of 1/2048, so rounding moves a value by at most
            // 1/4096, about 0.06 of an 8-bit level, and lround brings back the original level.
            ASSERT_EQ(std::lround(sampleAt(e, y, i) * 255.0f), e0.row(y)[i]) << i << ", " << y;
            uint16_t v;
            std::memcpy(&v, s0.row(y) + 2 * i, 2);
            // Sixteen-bit levels are 1/65535 apart, some 32 times finer than a half's steps just
            // below 1, hence the float output. The comparison is exact, so the program's scaling
            // must round as this division does.
            ASSERT_EQ(sampleAt(s, y, i), float(v) / 65535.0f) << i << ", " << y;
        }
}

// The window shows a half sky as it shows the same sky in float: 0 … 1 over
// the 8-bit levels, clipped beyond, NaN black.
TEST_F(ExrSkies, TheWindowShowsAHalfSkyAsItsFloatTwin)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto sky = [&](uint32_t x, uint32_t y, int c) {
        // One pixel is NaN in each channel, and the rest run from -10 / 16 = -0.625 to 29 / 16 =
        // 1.8125, so both ends of the 0 to 1 range are passed.
        return x == 3 && y == 2 ? nan : float(int(x * 3 + y * 5 + uint32_t(c) * 7) % 40 - 10) / 16.0f;
    };
    for (const ColourModel model : {ColourModel::Grey, ColourModel::Rgba}) {
        writeImageFile("show.exr", Painted(FormOf(32, 16, model, 16, SampleKind::Half), sky));
        writeImageFile("show.tif", Painted(FormOf(32, 16, model, 32, SampleKind::Float), sky));
        const Picture half = render::LoadPictureToShow("show.exr"), single = render::LoadPictureToShow("show.tif");
        ASSERT_TRUE(half.hasBitmap());
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x)
                ASSERT_EQ(half.bitmap().pixel(x, y), single.bitmap().pixel(x, y)) << x << ", " << y;
    }
}

TEST_F(ExrSkies, EveryCompressionIsTakenByName)
{
    writeImageFile("sky.exr", PatternRaster(FormOf(64, 32, ColourModel::Rgb, 16, SampleKind::Half)));
    for (const char* name : {"none", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"}) {
        const CliResult r = Project("sky.exr", "out.exr", {"--compression", name});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        // The scheme is read back from the written header, so a name that is accepted but leads to
        // another scheme fails.
        EXPECT_STREQ(exrCompressionName(openImage("out.exr")->header().exrCompression), name);
    }
    // A level after a colon, a TIFF scheme, capitals and a bare number are all refused for EXR:
    // the names have to match exactly.
    for (const char* bad : {"zip:3", "lzw", "ZIP", "9"}) {
        const CliResult r = Project("sky.exr", "bad.exr", {"--compression", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--compression for EXR needs none, rle, zips, zip, piz"), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists("bad.exr"));
    }
}

TEST_F(ExrSkies, DamagedCutOrUnmappableSkiesStopBeforeAnythingIsWritten)
{
    writeImageFile("sky.exr", PatternRaster(FormOf(64, 32, ColourModel::Rgb, 16, SampleKind::Half)));
    std::string bytes = FileBytes("sky.exr");
    // The cut copy is written before the bytes are overwritten below, so it is short but otherwise
    // good.
    std::ofstream("cut.exr", std::ios::binary).write(bytes.data(), long(bytes.size() * 2 / 3));
    // The file must be at least 300 bytes long, or the unsigned start would wrap. Its beginning
    // stays as it was, so the header still reads and the fault is met in the pixel data. With 16
    // rows to a ZIP chunk, 32 rows make chunks 0 and 1, and damage this near the end falls in
    // chunk 1.
    for (size_t i = bytes.size() - 300; i < bytes.size() - 100; ++i)
        bytes[i] = char(i * 31);
    std::ofstream("noise.exr", std::ios::binary).write(bytes.data(), long(bytes.size()));
    std::ofstream("text.exr") << "not a sky\n";
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"cut.exr", "EXR file is truncated"},
        {"noise.exr", "EXR file is damaged (chunk 1 is not a zlib stream)"},
        {"text.exr", "the file is not an EXR file"},
    };
    for (const Case& c : cases)
        for (const char* out : {"out.exr", "out.tif"}) {
            const CliResult r = Project(c.file, out, {"--filter", "area"});
            EXPECT_EQ(r.status, 1) << c.file;
            // The message depends on the sky alone and not on the kind of output asked for, and it
            // is the one line printed.
            EXPECT_EQ(r.err, std::string("gyrelle-cli: ") + c.message + "\n");
            EXPECT_FALSE(FileExists(out));
        }
}

} // namespace
} // namespace gyrelle::cli::testing
