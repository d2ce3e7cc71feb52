// PNG, JPEG and TIFF textures through a filter or at another size: filtered
// at their own depth, written in the form they came in (or the nearest one
// the output holds), alpha blended without fringes, and nearest copying
// exact samples.
#include "CliFixture.h"

#include "imagefiles/ImageReader.h"
#include "platform/Bitmap.h"
#include "imagefiles/ImageWriter.h"
#include "imagefiles/RasterSamples.h"
#include "projection/AngleInputs.h"
#include "projection/filters/FilteredBitmap.h"
#include "projection/filters/SamplingMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

namespace gyrelle::cli::testing {
namespace {

using namespace imagefiles;
using imagefiles::testing::FormOf;
using imagefiles::testing::PatternRaster;
using Args = std::vector<std::string>;

// Each entry is a complete option pair, so size options can be appended to it directly. Nearest is
// left out because it copies samples instead of blending them; it has its own test at the end.
const Args kFilters[] = {{"--filter", "bilinear"}, {"--filter", "bicubic"}, {"--filter", "lanczos3"},
                         {"--filter", "area"}};

// The tests that compare pixels with the texture rebuild this view from the same three numbers,
// 27.1, 122.9 and 347.1. Changing one here means changing it in their projectionAngleInputs calls
// too, or they will look under the wrong texture pixel.
CliResult Project(const std::string& texture, const std::string& output, const Args& more)
{
    Args args = {"project", texture, "--lat", "27.1", "--lon", "122.9", "--scroll", "347.1", "-o", output};
    args.insert(args.end(), more.begin(), more.end());
    return RunCliWith(args);
}

// The first list is taken by value, so appending to it leaves the caller's list, often an entry of
// kFilters, as it was.
Args with(Args a, const Args& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string describe(const Args& args)
{
    std::string s;
    for (const std::string& a : args) s += a + " ";
    return s;
}

// Sample k of row y as a number, whatever its storage.
double sampleAt(const Raster& r, uint32_t y, size_t k)
{
    // k counts samples, not pixels: channel c of pixel x is at x * channels + c. A double holds
    // 8-bit, 16-bit and float samples exactly, so callers can compare the result with ==.
    const PixelLayout& l = r.layout();
    const uint8_t* row = r.row(y);
    if (l.kind == SampleKind::Float) {
        float f;
        // memcpy reads the value out of the byte row without needing the address to be aligned for
        // a float, and without breaking the aliasing rules as a pointer cast would.
        std::memcpy(&f, row + 4 * k, 4);
        return f;
    }
    if (l.bitsPerSample == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * k, 2);
        return v;
    }
    // Anything else is read as one byte a sample, 8-bit colours and palette indexes alike.
    return row[k];
}

// The inverse of sampleAt, with the same meaning of k. Nothing is clamped or rounded: integer
// storage drops the fraction, so v has to lie within the range of the sample type. Float storage
// takes the nearest float, which for 0.1 is not quite the double passed in.
void setSample(Raster& r, uint32_t y, size_t k, double v)
{
    const PixelLayout& l = r.layout();
    uint8_t* row = r.row(y);
    if (l.kind == SampleKind::Float) {
        const float f = float(v);
        std::memcpy(row + 4 * k, &f, 4);
    } else if (l.bitsPerSample == 16) {
        const uint16_t s = uint16_t(v);
        std::memcpy(row + 2 * k, &s, 2);
    } else {
        row[k] = uint8_t(v);
    }
}

// A raster whose pixel (x, y) has the samples pixel(x, y) gives.
Raster Painted(const RasterForm& form, const std::function<std::vector<double>(uint32_t, uint32_t)>& pixel)
{
    // The raster starts without defined contents, and the loops below write each sample of each
    // pixel. The callback must therefore return at least as many values as the layout has
    // channels; a shorter vector would be read past its end.
    Raster r = Raster::uninitialised(form);
    const size_t channels = size_t(form.layout.channels());
    for (uint32_t y = 0; y < form.height; ++y)
        for (uint32_t x = 0; x < form.width; ++x) {
            // The callback runs exactly once for each pixel, row by row, so a caller may also use
            // it to fill a second image with the same colours.
            const std::vector<double> p = pixel(x, y);
            for (size_t k = 0; k < channels; ++k) setSample(r, y, x * channels + k, p[k]);
        }
    return r;
}

class FilteredDepth : public CliTest {};

// A flat texture stays flat under every filter at every size, to the last
// bit of its depth: 0x1234 is no 8-bit level, float values beyond 0 … 1
// are not clamped, and a float 0.5 comes back 0.5, not 0.49999976.
TEST_F(FilteredDepth, AFlatTextureKeepsItsExactSamplesAndItsFormAtEveryDepth)
{
    struct Case {
        const char* file;
        RasterForm form;
        std::vector<double> samples;
    };
    const Case cases[] = {
        {"rgb16.png", FormOf(64, 32, ColourModel::Rgb, 16), {0x1234, 0xFFFF, 1}},
        {"grey16.png", FormOf(64, 32, ColourModel::Grey, 16), {0x1234}},
        {"greyalpha16.tif", FormOf(64, 32, ColourModel::GreyAlpha, 16), {0x1234, 0xABCD}},
        {"rgba8.png", FormOf(64, 32, ColourModel::Rgba, 8), {201, 7, 99, 180}},
        {"grey8.tif", FormOf(64, 32, ColourModel::Grey, 8), {77}},
        {"rgbfloat.tif", FormOf(64, 32, ColourModel::Rgb, 32, SampleKind::Float), {-0.25, 7.5, 0.1}},
        {"rgbafloat.tif", FormOf(64, 32, ColourModel::Rgba, 32, SampleKind::Float), {3.0, 0.5, -1.0, 0.75}},
        {"greyfloat.tif", FormOf(64, 32, ColourModel::Grey, 32, SampleKind::Float), {0.5}},
    };
    for (const Case& c : cases) {
        // The texture is written once for each case and then projected 16 times, four filters by
        // four sizes, over the same output file.
        writeImageFile(c.file, Painted(c.form, [&](uint32_t, uint32_t) { return c.samples; }));
        const std::string out = std::string("out-") + c.file;
        for (const Args& filter : kFilters)
            for (const Args& size : {Args{}, Args{"--size", "100x40"}, Args{"--width", "32"}, Args{"--width", "16"}}) {
                SCOPED_TRACE(std::string(c.file) + " " + describe(with(filter, size)));
                const CliResult r = Project(c.file, out, with(filter, size));
                ASSERT_EQ(r.status, 0) << r.err;
                const Raster got = readImage(out);
                // This stops the test on a mismatch, because the loop below finds the channel of
                // sample k as k % c.samples.size(), which holds only if the output has as many
                // channels as the texture.
                ASSERT_EQ(got.layout(), c.form.layout);
                // The expected width is 64 with no size option, the number itself after --width,
                // and otherwise the 100 of 100x40.
                EXPECT_EQ(got.width(), size.empty() ? 64u : size[0] == "--width" ? uint32_t(std::stoi(size[1])) : 100u);
                for (uint32_t y = 0; y < got.height(); ++y)
                    for (size_t k = 0; k < size_t(got.width()) * c.samples.size(); ++k) {
                        // The trip through float gives the value the file really holds. 0.1 has no
                        // exact float, so comparing with the double 0.1 would fail on a correct
                        // output; whole numbers up to 65535 pass through unchanged.
                        const double want = double(float(c.samples[k % c.samples.size()]));
                        ASSERT_EQ(sampleAt(got, y, k), want) << "row " << y << " sample " << k;
                    }
            }
    }
}

// The same 8-bit colours as a 24-bit BMP and as a PNG: both filter to the
// same pixels, whichever filter and size.
TEST_F(FilteredDepth, AnEightBitPngFiltersAsItsBmpDoes)
{
    Bitmap bmp = Bitmap::filled(96, 48, 24, kBlack);
    // The callback also paints the BMP, so both textures come from one computed colour and cannot
    // drift apart. The BMP is complete only once Painted has returned, which is why it is saved
    // afterwards.
    const Raster png = Painted(FormOf(96, 48, ColourModel::Rgb, 8), [&](uint32_t x, uint32_t y) {
        // The casts wrap on purpose-built ranges: red at (95, 47) is 522, stored as 10. The jumps
        // this makes give the filters hard edges to blend as well as smooth ramps.
        const Color c = rgb(uint8_t(x * 5 + y), uint8_t(y * 5), uint8_t((x * y) ^ 0x5A));
        bmp.setPixel(int32_t(x), int32_t(y), c);
        return std::vector<double>{double(red(c)), double(green(c)), double(blue(c))};
    });
    bmp.save("sky.bmp");
    writeImageFile("sky.png", png);
    for (const Args& filter : kFilters)
        // 8 x 4500: more rows than one band holds, made and written in turns.
        for (const Args& size : {Args{}, Args{"--size", "50x31"}, Args{"--width", "160"}, Args{"--size", "8x4500"}}) {
            SCOPED_TRACE(describe(with(filter, size)));
            ASSERT_EQ(Project("sky.bmp", "from-bmp.bmp", with(filter, size)).status, 0);
            ASSERT_EQ(Project("sky.png", "from-png.png", with(filter, size)).status, 0);
            const Bitmap fromBmp = Bitmap::load("from-bmp.bmp");
            const Raster fromPng = readImage("from-png.png");
            // The sizes are checked first, since the loops run over the PNG's size and use the
            // same coordinates to read the BMP.
            ASSERT_EQ(fromPng.width(), uint32_t(fromBmp.width()));
            ASSERT_EQ(fromPng.height(), uint32_t(fromBmp.height()));
            for (uint32_t y = 0; y < fromPng.height(); ++y)
                for (uint32_t x = 0; x < fromPng.width(); ++x) {
                    const uint8_t* p = fromPng.row(y) + 3 * x;
                    // Pixels are compared as colours, not as file bytes, because a BMP stores its
                    // channels and rows in another order than a PNG.
                    ASSERT_EQ(rgb(p[0], p[1], p[2]), fromBmp.pixel(int32_t(x), int32_t(y))) << x << "," << y;
                }
        }
}

TEST_F(FilteredDepth, ProgressIsDrawnBandByBandOnATerminal)
{
    writeImageFile("deep.png", PatternRaster(FormOf(64, 32, ColourModel::Rgb, 16)));
    // 9000 rows make the output take more than one band, so that there is progress to report
    // between the first figure and the last. At 16 pixels wide it stays cheap.
    const Args args = {"project", "deep.png", "--lat", "1", "--lon", "2", "--scroll", "3", "-o", "out.png",
                       "--filter", "bilinear", "--size", "16x9000"};
    const CliResult terminal = RunCliWith(args, "", true);
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    EXPECT_EQ(terminal.out, "out.png\n");
    // The text searched for first is five characters long, so start + 5 is just past its percent
    // sign and middle is the next percentage drawn. If that were already the final one, its
    // percent sign would lie 5 characters after end, and middle < end would fail.
    const size_t start = terminal.err.find("   0%"), middle = terminal.err.find("%", start + 5),
                 end = terminal.err.find("] 100%");
    EXPECT_NE(start, std::string::npos);
    EXPECT_LT(middle, end); // something between the first band and the last
    EXPECT_NE(end, std::string::npos);
    // The same command away from a terminal must leave the error stream empty, so that logs and
    // pipes get no progress bar.
    EXPECT_EQ(RunCliWith(args, "", false).err, "");
}

// Columns alternating between two 16-bit levels: a blend lands between them
// on the 16-bit scale, not on one of the 257-spaced 8-bit levels. A float
// texture's blend is kept beyond 0 … 1 and between whole numbers.
TEST_F(FilteredDepth, BlendsAreMadeAtTheTexturesDepth)
{
    // Bilinear still blends at the texture's own size, because the projection makes most output
    // centres fall between texture pixel centres.
    const Raster deep =
        Painted(FormOf(64, 32, ColourModel::Grey, 16), [](uint32_t x, uint32_t) { return std::vector<double>{x % 2 ? 60000.0 : 1000.0}; });
    writeImageFile("stripes.png", deep);
    ASSERT_EQ(Project("stripes.png", "stripes-out.png", {"--filter", "bilinear"}).status, 0);
    const Raster out = readImage("stripes-out.png");
    ASSERT_EQ(out.layout().bitsPerSample, 16);
    size_t between = 0, offScale = 0;
    for (uint32_t y = 0; y < out.height(); ++y)
        for (uint32_t x = 0; x < out.width(); ++x) {
            const double v = sampleAt(out, y, x);
            // Bilinear weights are never negative and add up to 1, so a blend cannot leave the
            // range of its inputs. The same bounds would not hold for a filter with negative
            // lobes, such as lanczos3.
            ASSERT_GE(v, 1000);
            ASSERT_LE(v, 60000);
            between += v > 1000 && v < 60000;
            // An 8-bit level n widens to n * 257 in 16 bits, 128 to 32896 for example, so a
            // remainder other than 0 marks a value that 8 bits could not have given.
            offScale += uint32_t(v) % 257 != 0;
        }
    // At 64 by 32 there are 2048 pixels, so more than 1024 of them must be true blends.
    EXPECT_GT(between, out.width() * out.height() / 2);
    EXPECT_GT(offScale, between * 9 / 10);

    const Raster hdr = Painted(FormOf(64, 32, ColourModel::Grey, 32, SampleKind::Float),
                               [](uint32_t x, uint32_t) { return std::vector<double>{x % 2 ? 5.0 : -2.0}; });
    writeImageFile("hdr.tif", hdr);
    ASSERT_EQ(Project("hdr.tif", "hdr-out.tif", {"--filter", "bilinear"}).status, 0);
    const Raster hdrOut = readImage("hdr-out.tif");
    ASSERT_EQ(hdrOut.layout(), hdr.layout());
    // Both start far outside the texture's range of -2 to 5, so the first sample replaces each of
    // them.
    double low = 1e9, high = -1e9;
    size_t fractions = 0;
    for (uint32_t y = 0; y < hdrOut.height(); ++y)
        for (uint32_t x = 0; x < hdrOut.width(); ++x) {
            const double v = sampleAt(hdrOut, y, x);
            low = std::min(low, v);
            high = std::max(high, v);
            fractions += v != std::floor(v);
        }
    // Clamping to 0 … 1 would leave low at 0 and high at 1. The bounds stop short of -2 and 5
    // because a blended output need not contain either level exactly.
    EXPECT_LT(low, -1.5);
    EXPECT_GT(high, 4.5);
    // Both texture levels are whole numbers, so a fraction can only come from blending; rounding
    // to integers on the way would leave none.
    EXPECT_GT(fractions, hdrOut.width() * hdrOut.height() / 2);
}

// What a filter writes for each kind of texture and output.
TEST_F(FilteredDepth, TheOutputKeepsTheTexturesFormOrTheNearestItsFileHolds)
{
    RasterForm greyKeyed = FormOf(64, 32, ColourModel::Grey, 8);
    // The transparent colour has one value for each channel: one for grey here, three for RGB
    // below.
    greyKeyed.transparentColour = std::vector<uint16_t>{0};
    RasterForm rgbKeyed = FormOf(64, 32, ColourModel::Rgb, 16);
    rgbKeyed.transparentColour = std::vector<uint16_t>{0, 0, 0};
    RasterForm opaquePalette = FormOf(64, 32, ColourModel::Palette, 4);
    // Full alpha in every entry makes this palette opaque. The palette-alpha.png case uses the
    // same form without this step, and the two expected layouts show that the entries' alpha
    // decides between RGB and RGBA.
    for (PaletteEntry& e : opaquePalette.palette) e.alpha = 0xFFFF;
    struct Case {
        const char* texture;
        RasterForm form;
        const char* output;
        PixelLayout expected;
    };
    // A blend need not be in the texture's palette or among its 1-bit levels, so those become
    // 8-bit samples. A transparent colour turns into an alpha channel, since partly covered pixels
    // need alpha in between. JPEG holds neither alpha nor 16 bits, so rgba16 ends as 8-bit RGB
    // there.
    const Case cases[] = {
        {"grey16.png", FormOf(64, 32, ColourModel::Grey, 16), "out.png", {ColourModel::Grey, 16}},
        {"grey16.png", FormOf(64, 32, ColourModel::Grey, 16), "out.jpg", {ColourModel::Grey, 8}},
        {"rgba16.png", FormOf(64, 32, ColourModel::Rgba, 16), "out.jpg", {ColourModel::Rgb, 8}},
        {"greyalpha8.png", FormOf(64, 32, ColourModel::GreyAlpha, 8), "out.tif", {ColourModel::GreyAlpha, 8}},
        {"grey1.png", FormOf(64, 32, ColourModel::Grey, 1), "out.png", {ColourModel::Grey, 8}},
        {"grey-keyed.png", greyKeyed, "out.png", {ColourModel::GreyAlpha, 8}},
        {"rgb-keyed.png", rgbKeyed, "out.tif", {ColourModel::Rgba, 16}},
        {"palette-alpha.png", FormOf(64, 32, ColourModel::Palette, 4), "out.png", {ColourModel::Rgba, 8}},
        {"palette.png", opaquePalette, "out.png", {ColourModel::Rgb, 8}},
        {"palette.tif", opaquePalette, "out.tif", {ColourModel::Rgb, 8}},
        {"rgb8.jpg", FormOf(64, 32, ColourModel::Rgb, 8), "out.png", {ColourModel::Rgb, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.texture) + " into " + c.output);
        writeImageFile(c.texture, PatternRaster(c.form, 3));
        // A width of 48 alone implies a height of 24, which the checks below expect.
        const CliResult r = Project(c.texture, c.output, {"--filter", "bicubic", "--width", "48"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Only the header is examined, not the samples. That is also what lets a JPEG, whose
        // samples change when it is saved, serve as a texture here.
        const auto reader = openImage(c.output);
        EXPECT_EQ(reader->header().form.layout, c.expected);
        EXPECT_EQ(reader->header().form.width, 48u);
        EXPECT_EQ(reader->header().form.height, 24u);
        EXPECT_TRUE(reader->header().form.palette.empty());
    }
    // Float samples go to TIFF only, and are refused before anything is written.
    writeImageFile("float.tif", PatternRaster(FormOf(16, 8, ColourModel::Grey, 32, SampleKind::Float)));
    for (const char* out : {"float.png", "float.jpg"}) {
        const CliResult r = Project("float.tif", out, {"--filter", "area"});
        // Status 1 is a failure, not a usage error: the command line is well formed, but the
        // output's format cannot hold the samples.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("holds no floating-point samples"), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(out));
    }
}

// An opaque red half beside a transparent half whose colour is black: every
// pixel that shows anything is full red, the blend at the edge only less
// opaque; weighting colours without their alpha would darken it. The
// transparent half as alpha, as a palette entry, and as a PNG's transparent
// colour.
TEST_F(FilteredDepth, TransparentPixelsLendNoColourAtAnyDepth)
{
    RasterForm keyed = FormOf(64, 32, ColourModel::Rgb, 8);
    keyed.transparentColour = std::vector<uint16_t>{0, 0, 0};
    RasterForm palette = FormOf(64, 32, ColourModel::Palette, 8);
    // Index 0 is transparent black and index 1 opaque red. Palette entries are 16 bits a component
    // whatever the index depth, so full is 0xFFFF here though it is 255 in the 8-bit output.
    palette.palette = {{0, 0, 0, 0}, {0xFFFF, 0, 0, 0xFFFF}};
    struct Case {
        const char* file;
        RasterForm form;
        // The value of a fully red or fully opaque sample at the output's depth; the checks below
        // scale their limits by it.
        double full;
    };
    const Case cases[] = {
        {"rgba8.png", FormOf(64, 32, ColourModel::Rgba, 8), 255},
        {"rgba16.tif", FormOf(64, 32, ColourModel::Rgba, 16), 65535},
        {"rgbafloat.tif", FormOf(64, 32, ColourModel::Rgba, 32, SampleKind::Float), 1},
        {"palette.png", palette, 255},
        {"keyed.png", keyed, 255},
    };
    for (const Case& c : cases) {
        // The callback returns as many values as the layout has channels: one index for the
        // palette, three for the keyed RGB texture, whose black half is transparent by its colour,
        // and four where alpha is stored.
        const Raster texture = Painted(c.form, [&](uint32_t x, uint32_t) {
            const bool red = x < 32;
            if (c.form.layout.model == ColourModel::Palette)
                return std::vector<double>{red ? 1.0 : 0.0};
            if (c.form.layout.model == ColourModel::Rgb)
                return std::vector<double>{red ? c.full : 0, 0, 0};
            return red ? std::vector<double>{c.full, 0, 0, c.full} : std::vector<double>{0, 0, 0, 0};
        });
        writeImageFile(c.file, texture);
        const std::string out = std::string("out-") + c.file;
        for (const Args& filter : kFilters)
            for (const Args& size : {Args{}, Args{"--width", "24"}}) {
                SCOPED_TRACE(std::string(c.file) + " " + describe(with(filter, size)));
                const CliResult r = Project(c.file, out, with(filter, size));
                ASSERT_EQ(r.status, 0) << r.err;
                const Raster got = readImage(out);
                // Each of these textures has transparency, so each comes back as RGBA. The fixed
                // step of 4 samples a pixel below depends on it.
                ASSERT_EQ(got.layout().model, ColourModel::Rgba);
                size_t partial = 0;
                for (uint32_t y = 0; y < got.height(); ++y)
                    for (uint32_t x = 0; x < got.width(); ++x) {
                        // Where a kernel's lobes all but cancel the alpha,
                        // the colour is the ratio of two tiny sums: not
                        // worth holding to a bit, and never seen.
                        const double alpha = sampleAt(got, y, 4 * x + 3);
                        // At 8 bits the limit is 2.55, so alpha 0, 1 and 2 are skipped and 3 is
                        // the first value whose colour is checked.
                        if (alpha < c.full / 100) continue;
                        partial += alpha < c.full;
                        // The tolerance is relative. At 8 bits it is 0.000255 and at 16 bits about
                        // 0.066, both under one step, so integer samples must be exactly full;
                        // only float samples get room for rounding.
                        ASSERT_NEAR(sampleAt(got, y, 4 * x), c.full, c.full * 1e-6) << x << "," << y;
                        // Green and blue are 0 in both halves, so any weighting of them is 0 and
                        // no tolerance is needed.
                        ASSERT_EQ(sampleAt(got, y, 4 * x + 1), 0) << x << "," << y;
                        ASSERT_EQ(sampleAt(got, y, 4 * x + 2), 0) << x << "," << y;
                    }
                // Without this count a hard, unblended edge would pass, as full and skipped pixels
                // alone satisfy the checks above.
                EXPECT_GT(partial, 0u); // the edge was blended
            }
    }
}

// A float TIFF of NaN and infinities: no filter blends them. A sky all
// +infinity stays +infinity (it once came back NaN through area), all NaN
// stays NaN, and in a finite sky with a NaN hole and a +infinity patch every
// output pixel over a finite texture pixel is finite, while one over the
// hole or the patch is NaN or +infinity as nearest gives it, or a blend of
// finite samples: nothing spreads.
TEST_F(FilteredDepth, NanAndInfinitiesAreNeverBlended)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const RasterForm form = FormOf(64, 32, ColourModel::Rgb, 32, SampleKind::Float);
    struct Case {
        const char* file;
        std::function<double(uint32_t, uint32_t)> sample;
    };
    const Case cases[] = {
        {"inf.tif", [&](uint32_t, uint32_t) { return inf; }},
        {"nan.tif", [&](uint32_t, uint32_t) { return nan; }},
        {"holed.tif",
         [&](uint32_t x, uint32_t y) {
             // The hole covers columns 10 to 19 and rows 12 to 21, the patch columns 40 to 49 and
             // rows 8 to 17. Twenty finite columns lie between them, and the other samples run
             // from 0.095 to 0.88, so NaN or infinity elsewhere can only have spread.
             if (x >= 10 && x < 20 && y >= 12 && y < 22) return nan;
             if (x >= 40 && x < 50 && y >= 8 && y < 18) return inf;
             return 0.25 + 0.01 * x - 0.005 * y;
         }},
    };
    // The test works out the same mapping as the command, from the texture's width of 64 and the
    // angles Project passes, so that each output pixel can be traced back to the texture pixel
    // under it.
    const MappingSetup setup = MappingSetup::from(mappingGeometry(64), projectionAngleInputs(64, 27.1, 122.9, 347.1L));
    for (const Case& c : cases) {
        writeImageFile(c.file, Painted(form, [&](uint32_t x, uint32_t y) {
            const double v = c.sample(x, y);
            return std::vector<double>{v, v, v};
        }));
        for (const Args& filter : kFilters)
            for (const OutputSize size : {OutputSize{64, 32}, OutputSize{32, 16}, OutputSize{100, 50}}) {
                const Args sizeArgs = {"--size", std::to_string(size.width) + "x" + std::to_string(size.height)};
                SCOPED_TRACE(std::string(c.file) + " " + describe(with(filter, sizeArgs)));
                const CliResult r = Project(c.file, "out.tif", with(filter, sizeArgs));
                ASSERT_EQ(r.status, 0) << r.err;
                const Raster got = readImage("out.tif");
                const SamplingMap mapping(setup, {64, 32}, {size.width, size.height});
                size_t holes = 0, patches = 0;
                for (uint32_t y = 0; y < got.height(); ++y)
                    for (uint32_t x = 0; x < got.width(); ++x) {
                        // The half added to x and y takes the centre of the output pixel, not its
                        // corner.
                        const TexturePoint p = mapping.map(x + 0.5, y + 0.5);
                        // The conversion drops the fraction to get the column, and the clamp
                        // catches a point on or just past the edge: 64.0 becomes column 63 and
                        // -0.3 becomes 0.
                        const double under = c.sample(uint32_t(std::clamp(int32_t(p.x), 0, 63)),
                                                      uint32_t(std::clamp(int32_t(p.y), 0, 31)));
                        for (size_t k = 0; k < 3; ++k) {
                            const double v = sampleAt(got, y, 3 * x + k);
                            // Over a finite texture pixel the output must be finite. Over the hole
                            // or the patch a finite blend is allowed, but a sample that is not
                            // finite must be of the same kind as the one beneath it, and an
                            // infinity must keep its positive sign.
                            if (std::isfinite(under)) {
                                ASSERT_TRUE(std::isfinite(v)) << v << " at " << x << "," << y;
                            } else if (!std::isfinite(v)) {
                                ASSERT_EQ(std::isnan(v), std::isnan(under)) << v << " at " << x << "," << y;
                                if (std::isinf(v)) {
                                    ASSERT_EQ(v, inf) << x << "," << y;
                                }
                            }
                            // These count samples, not pixels, which is why the total below is
                            // multiplied by 3.
                            holes += std::isnan(v);
                            patches += std::isinf(v);
                        }
                    }
                const size_t all = size_t(got.width()) * got.height() * 3;
                if (std::string(c.file) == "inf.tif") {
                    EXPECT_EQ(patches, all);
                }
                if (std::string(c.file) == "nan.tif") {
                    EXPECT_EQ(holes, all);
                }
                // The checks in the loop accept a finite value over the hole and the patch, so
                // filling both in everywhere would pass them; this requires some of each to
                // survive.
                if (std::string(c.file) == "holed.tif") {
                    EXPECT_GT(holes, 0u);
                    EXPECT_GT(patches, 0u);
                }
            }
    }
}

// Nearest at another size: each output pixel the texture pixel under its
// centre, samples copied bit for bit, a palette kept as it is.
TEST_F(FilteredDepth, NearestAtAnotherSizeCopiesTheSampleUnderEachCentre)
{
    RasterForm palette = FormOf(64, 32, ColourModel::Palette, 4);
    const struct {
        const char* file;
        RasterForm form;
    } cases[] = {
        {"rgb16.png", FormOf(64, 32, ColourModel::Rgb, 16)},
        {"palette4.png", palette},
        {"greyalpha16.tif", FormOf(64, 32, ColourModel::GreyAlpha, 16)},
        {"float.tif", FormOf(64, 32, ColourModel::Rgb, 32, SampleKind::Float)},
    };
    const MappingSetup setup = MappingSetup::from(mappingGeometry(64), projectionAngleInputs(64, 27.1, 122.9, 347.1L));
    for (const auto& c : cases)
        for (const OutputSize size : {OutputSize{40, 20}, OutputSize{150, 61}}) {
            SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(size.width));
            const Raster texture = PatternRaster(c.form, 9);
            writeImageFile(c.file, texture);
            const std::string out = std::string("out-") + c.file;
            const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
            // No --filter is passed, so this also relies on nearest being the default.
            const CliResult r = Project(c.file, out, {"--size", sizeText});
            ASSERT_EQ(r.status, 0) << r.err;
            const Raster got = readImage(out);
            // The layouts must match before any bytes are compared, because the one pixel size
            // taken from the texture is used to step through both rasters.
            ASSERT_EQ(got.layout(), texture.layout());
            // For the palette texture the bytes compared below are indexes, which stand for the
            // same colours only if the two palettes are equal.
            ASSERT_EQ(got.form().palette, texture.form().palette);
            const SamplingMap mapping(setup, {64, 32}, {size.width, size.height});
            const size_t bytes = size_t(texture.layout().bytesPerPixel());
            for (uint32_t y = 0; y < got.height(); ++y)
                for (uint32_t x = 0; x < got.width(); ++x) {
                    const TexturePoint p = mapping.map(x + 0.5, y + 0.5);
                    // The column and row are found as in the test above: the fraction is dropped
                    // and the result held to 0 … 63 and 0 … 31. Rounding to the nearest whole
                    // number instead would pick the next pixel for any fraction of a half or more.
                    const uint32_t column = uint32_t(std::clamp(int32_t(p.x), 0, 63));
                    const uint32_t row = uint32_t(std::clamp(int32_t(p.y), 0, 31));
                    // Comparing bytes allows no tolerance, even for float samples, so a value
                    // converted on the way and changed in its last bit would fail. An RGB pixel is
                    // 6 bytes at 16 bits and 12 as float.
                    ASSERT_EQ(std::memcmp(got.row(y) + x * bytes, texture.row(row) + column * bytes, bytes), 0)
                        << x << "," << y;
                }
        }
}

} // namespace
} // namespace gyrelle::cli::testing
