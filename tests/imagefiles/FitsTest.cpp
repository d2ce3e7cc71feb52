// FITS with world coordinates: samples of every depth in and out, the WCS
// we write read back by astropy (its numbers pasted below), the layouts of
// whole skies other tools write, and the files refused.
#include "RasterSamples.h"
#include "imagefiles/FitsWcs.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "platform/Exceptions.h"
#include "platform/TempFolder.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace gyrelle::imagefiles::testing {
namespace {

float floatAt(const Raster& r, uint32_t x, uint32_t y, int c = 0)
{
    float v;
    std::memcpy(&v, r.row(y) + (size_t(x) * size_t(r.layout().channels()) + size_t(c)) * 4, 4);
    return v;
}

// A FITS file made with cfitsio itself: an image of `bitpix`, the given
// keywords, then `samples` (physical values are the test's business) as
// doubles written through cfitsio's conversion, FITS rows bottom first.
struct Keyword {
    const char* key;
    std::string text;   // a string value, or
    double number = 0;  // a number when text is empty
};

void writeFits(const std::string& name, int bitpix, std::vector<long> axes, const std::vector<Keyword>& keys,
               const std::vector<double>& samples, bool raw = false)
{
    fitsfile* f = nullptr;
    int status = 0;
    const std::string bang = "!" + name;
    fits_create_file(&f, bang.c_str(), &status);
    fits_create_img(f, bitpix, int(axes.size()), axes.data(), &status);
    for (const Keyword& k : keys) {
        if (!k.text.empty()) {
            fits_update_key(f, TSTRING, k.key, const_cast<char*>(k.text.c_str()), nullptr, &status);
        } else if (std::string(k.key) == "BLANK") { // an integer, as the standard has it
            long v = long(k.number);
            fits_update_key(f, TLONG, k.key, &v, nullptr, &status);
        } else {
            double v = k.number;
            fits_update_key(f, TDOUBLE, k.key, &v, nullptr, &status);
        }
    }
    if (raw) // the stored values, not the physical ones
        fits_set_bscale(f, 1.0, 0.0, &status);
    std::vector<double> copy = samples;
    fits_write_img(f, TDOUBLE, 1, (long long)copy.size(), copy.data(), &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0) << name;
}

std::vector<Keyword> carKeys(uint32_t w, uint32_t h, const char* lon, const char* lat, double crval1 = 0,
                             double cdelt1sign = -1, double cdelt2sign = 1)
{
    return {{"CTYPE1", std::string(lon) + "-CAR"}, {"CTYPE2", std::string(lat) + "-CAR"},
            {"CRPIX1", "", w / 2.0 + 0.5},          {"CRPIX2", "", h / 2.0 + 0.5},
            {"CRVAL1", "", crval1},                 {"CRVAL2", "", 0},
            {"CDELT1", "", cdelt1sign * 360.0 / w}, {"CDELT2", "", cdelt2sign * 180.0 / h}};
}

struct SampleForm {
    const char* name;
    ColourModel model;
    int bits;
    SampleKind kind;
};

TEST(Fits, EverySampleTypeComesBackAsItWentOut)
{
    gyrelle::test::TempFolder folder;
    constexpr SampleForm forms[] = {
        {"grey8", ColourModel::Grey, 8, SampleKind::Unsigned},
        {"grey16", ColourModel::Grey, 16, SampleKind::Unsigned},
        {"greyfloat", ColourModel::Grey, 32, SampleKind::Float},
        {"rgb8", ColourModel::Rgb, 8, SampleKind::Unsigned},
        {"rgb16", ColourModel::Rgb, 16, SampleKind::Unsigned},
        {"rgbfloat", ColourModel::Rgb, 32, SampleKind::Float},
    };
    for (const SampleForm& f : forms) {
        SCOPED_TRACE(f.name);
        Raster original = PatternRaster(FormOf(36, 18, f.model, f.bits, f.kind));
        if (f.kind == SampleKind::Float) {
            const float nan = NAN, inf = INFINITY;
            std::memcpy(original.row(3) + 8, &nan, 4);
            std::memcpy(original.row(17), &inf, 4);
        }
        WriteSettings settings;
        settings.skyFrame = SkyFrame::Galactic;
        const std::string name = folder / (std::string(f.name) + ".fits");
        writeImageFile(name, original, settings);
        const auto reader = openImage(name);
        EXPECT_EQ(reader->header().kind, FileKind::Fits);
        EXPECT_EQ(reader->header().skyFrame, SkyFrame::Galactic);
        EXPECT_TRUE(SameSamples(original, reader->read()));
    }
}

TEST(Fits, AstropyReadsTheDirectionsWeMeantAtEveryPixel)
{
    // From tests/imagefiles/fits_wcs_table.py: astropy's directions of the
    // header the writer makes. Our pixel (k, r) has its centre at
    // (k + ½, r + ½): longitude 180 − 360 (k + ½) / W, latitude
    // 90 − 180 (r + ½) / H.
    struct Row {
        uint32_t w, h, k, r;
        double lon, lat;
    };
    constexpr Row table[] = {
        {16, 8, 0, 0, 168.750000000000, 78.750000000000},
        {16, 8, 7, 3, 11.250000000000, 11.250000000000},
        {16, 8, 8, 4, 348.750000000000, -11.250000000000},
        {16, 8, 15, 7, 191.250000000000, -78.750000000000},
        {16, 8, 3, 6, 101.250000000000, -56.250000000000},
        {4096, 2048, 0, 0, 179.956054687500, 89.956054687500},
        {4096, 2048, 2047, 1023, 0.043945312500, 0.043945312500},
        {4096, 2048, 2048, 1024, 359.956054687500, -0.043945312500},
        {4096, 2048, 4095, 2047, 180.043945312500, -89.956054687500},
        {4096, 2048, 1926, 554, 10.678710937500, 41.264648437500}, // M31 on the sample's reference
        {4096, 2048, 1085, 1810, 84.594726562500, -69.125976562500}, // the Tarantula nebula
    };
    for (const Row& t : table) {
        const double lon = std::fmod(180 - 360 * (t.k + 0.5) / t.w + 360, 360);
        const double lat = 90 - 180 * (t.r + 0.5) / t.h;
        EXPECT_NEAR(t.lon, lon, 1e-9) << t.k << ' ' << t.r;
        EXPECT_NEAR(t.lat, lat, 1e-9) << t.k << ' ' << t.r;
    }

    // The cards astropy was given are the writer's, to the last digit.
    const std::vector<FitsCard> cards = equirectangularWcsCards(4096, 2048, SkyFrame::Equatorial);
    const auto value = [&](const char* key) {
        for (const FitsCard& c : cards)
            if (c.key == key)
                return c.number ? std::to_string(*c.number) : c.text;
        return std::string("missing");
    };
    EXPECT_EQ(value("CTYPE1"), "RA---CAR");
    EXPECT_EQ(value("CTYPE2"), "DEC--CAR");
    EXPECT_EQ(value("CRPIX1"), std::to_string(2048.5));
    EXPECT_EQ(value("CRPIX2"), std::to_string(1024.5));
    EXPECT_EQ(value("CRVAL1"), std::to_string(0.0));
    EXPECT_EQ(value("CDELT1"), std::to_string(-360.0 / 4096));
    EXPECT_EQ(value("CDELT2"), std::to_string(180.0 / 2048));
    EXPECT_EQ(value("RADESYS"), "ICRS");

    // And a written file's pixels sit where the table says: the sample at
    // our (k, r) is the one FITS pixel (k + 1, H − r) holds.
    gyrelle::test::TempFolder folder;
    Raster sky = PatternRaster(FormOf(16, 8, ColourModel::Grey, 32, SampleKind::Float));
    WriteSettings settings;
    settings.skyFrame = SkyFrame::Galactic;
    writeImageFile(folder / "sky.fits", sky, settings);
    fitsfile* f = nullptr;
    int status = 0;
    fits_open_diskfile(&f, (folder / "sky.fits").c_str(), READONLY, &status);
    float v = 0;
    long long first[2] = {3 + 1, 8 - 6};
    int anynul = 0;
    fits_read_pixll(f, TFLOAT, first, 1, nullptr, &v, &anynul, &status);
    char ctype[FLEN_VALUE] = {};
    fits_read_key(f, TSTRING, "CTYPE1", ctype, nullptr, &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(v, floatAt(sky, 3, 6));
    EXPECT_STREQ(ctype, "GLON-CAR");
}

TEST(Fits, WholeSkiesInOtherLayoutsArePutInOurs)
{
    // 8 × 4 skies whose value is the pixel our layout puts there:
    // 10 × column + row + 1.
    gyrelle::test::TempFolder folder;
    const uint32_t w = 8, h = 4;
    struct Layout {
        const char* name;
        double crval1, cdelt1Sign, cdelt2Sign;
        std::function<std::pair<int, int>(int i, int j)> ours; // FITS (i, j) from 0 → our (k, r)
    };
    const Layout layouts[] = {
        {"ours", 0, -1, 1, [&](int i, int j) { return std::pair{i, int(h) - 1 - j}; }},
        {"turned half", 180, -1, 1, [&](int i, int j) { return std::pair{(i + 4) % 8, int(h) - 1 - j}; }},
        {"rising right", 0, 1, 1, [&](int i, int j) { return std::pair{(7 - i), int(h) - 1 - j}; }},
        {"north first", 0, -1, -1, [&](int i, int j) { return std::pair{i, j}; }},
        {"turned 45", 45, -1, 1, [&](int i, int j) { return std::pair{(i + 7) % 8, int(h) - 1 - j}; }},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        std::vector<double> samples;
        for (int j = 0; j < int(h); ++j)
            for (int i = 0; i < int(w); ++i) {
                const auto [k, r] = l.ours(i, j);
                samples.push_back(10 * k + r + 1);
            }
        const std::string name = folder / (std::string(l.name) + ".fits");
        writeFits(name, FLOAT_IMG, {long(w), long(h)}, carKeys(w, h, "GLON", "GLAT", l.crval1, l.cdelt1Sign, l.cdelt2Sign),
                  samples);
        const Raster sky = readImage(name);
        ASSERT_EQ(sky.width(), w);
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t k = 0; k < w; ++k)
                EXPECT_EQ(floatAt(sky, k, r), float(10 * k + r + 1)) << k << ' ' << r;
    }
}

TEST(Fits, ScaledAndBlankIntegersAreReadAsTheirValuesWithHoles)
{
    gyrelle::test::TempFolder folder;
    const uint32_t w = 8, h = 4;
    std::vector<double> stored;
    for (uint32_t n = 0; n < w * h; ++n)
        stored.push_back(n == 9 ? -32768 : double(n) - 5);
    std::vector<Keyword> keys = carKeys(w, h, "RA--", "DEC-");
    keys.push_back({"BSCALE", "", 0.5});
    keys.push_back({"BZERO", "", 100});
    keys.push_back({"BLANK", "", -32768});
    writeFits(folder / "scaled.fits", SHORT_IMG, {long(w), long(h)}, keys, stored, true);
    const auto reader = openImage(folder / "scaled.fits");
    EXPECT_EQ(reader->header().form.layout, (PixelLayout{ColourModel::Grey, 32, SampleKind::Float}));
    EXPECT_EQ(reader->header().skyFrame, SkyFrame::Equatorial);
    const Raster sky = reader->read();
    for (uint32_t n = 0; n < w * h; ++n) {
        const uint32_t i = n % w, j = n / w;
        const float v = floatAt(sky, i, h - 1 - j);
        if (n == 9)
            EXPECT_TRUE(std::isnan(v));
        else
            EXPECT_EQ(v, float(100 + 0.5 * (double(n) - 5))) << n;
    }

    // Unsigned 8 and 16 bits stay at their depth; signed 16 becomes float.
    writeFits(folder / "u16.fits", USHORT_IMG, {long(w), long(h)}, carKeys(w, h, "GLON", "GLAT"),
              std::vector<double>(w * h, 65535));
    EXPECT_EQ(openImage(folder / "u16.fits")->header().form.layout.bitsPerSample, 16);
    writeFits(folder / "s16.fits", SHORT_IMG, {long(w), long(h)}, carKeys(w, h, "GLON", "GLAT"),
              std::vector<double>(w * h, -7));
    const Raster s16 = readImage(folder / "s16.fits");
    EXPECT_EQ(floatAt(s16, 5, 2), -7.0f);
}

TEST(Fits, OtherWholeSkyProjectionsAreResampledToOurs)
{
    // An Aitoff sky of 2° pixels whose value is a smooth function of the
    // direction; read back on our grid, each pixel holds the function at its
    // centre to within the bilinear interpolation's error.
    gyrelle::test::TempFolder folder;
    const long w = 200, h = 100;
    const auto field = [](double lon, double lat) {
        constexpr double d = M_PI / 180;
        return 2 + std::cos(lat * d) * std::cos(lon * d) + 0.5 * std::sin(lat * d);
    };
    const std::vector<Keyword> keys = {{"CTYPE1", "GLON-AIT"}, {"CTYPE2", "GLAT-AIT"}, {"CRPIX1", "", 100.5},
                                       {"CRPIX2", "", 50.5},    {"CRVAL1", "", 0},     {"CRVAL2", "", 0},
                                       {"CDELT1", "", -1.8},    {"CDELT2", "", 1.8}};
    // The field at each pixel's direction, through wcslib (the resampling's
    // other half is what is tested: directions to pixels).
    std::string header;
    for (const std::string& card :
         {std::string("CTYPE1  = 'GLON-AIT'"), std::string("CTYPE2  = 'GLAT-AIT'"), std::string("CRPIX1  = 100.5"),
          std::string("CRPIX2  = 50.5"), std::string("CRVAL1  = 0.0"), std::string("CRVAL2  = 0.0"),
          std::string("CDELT1  = -1.8"), std::string("CDELT2  = 1.8")}) {
        std::string c = card;
        c.resize(80, ' ');
        header += c;
    }
    FitsWcs wcs(header, w, h);
    EXPECT_FALSE(wcs.sky().direct);
    EXPECT_EQ(wcs.sky().projection, "AIT");
    FitsWcs::Evaluator eval(wcs);
    std::vector<double> samples;
    for (long j = 0; j < h; ++j)
        for (long i = 0; i < w; ++i) {
            const double pix[2] = {double(i + 1), double(j + 1)};
            double world[2];
            eval.directionsOf(1, pix, world);
            samples.push_back(std::isnan(world[0]) ? NAN : field(world[0], world[1]));
        }
    writeFits(folder / "ait.fits", FLOAT_IMG, {w, h}, keys, samples);
    const Raster sky = readImage(folder / "ait.fits");
    ASSERT_EQ(sky.width(), 200u); // 2 × 180 / 1.8
    ASSERT_EQ(sky.height(), 100u);
    // Inside, bilinear's error on a field this smooth; at the ellipse's rim,
    // where a side's pixels are off the projection, within what the field
    // changes over one image pixel (1.8°, about 0.04 here).
    double worst = 0, worstInside = 0;
    for (uint32_t r = 0; r < sky.height(); ++r)
        for (uint32_t k = 0; k < sky.width(); ++k) {
            const double lon = 180 - 360 * (k + 0.5) / sky.width(), lat = 90 - 180 * (r + 0.5) / sky.height();
            const float v = floatAt(sky, k, r);
            ASSERT_TRUE(std::isfinite(v)) << k << ' ' << r;
            const double error = std::fabs(v - field(lon, lat));
            worst = std::max(worst, error);
            if (std::fabs(lon) < 170 && std::fabs(lat) < 80)
                worstInside = std::max(worstInside, error);
        }
    EXPECT_LT(worstInside, 0.006);
    EXPECT_LT(worst, 0.04);
}

TEST(Fits, FilesThatAreNoWholeSkyInAFrameWeTakeAreRefused)
{
    gyrelle::test::TempFolder folder;
    const uint32_t w = 8, h = 4;
    const std::vector<double> flat(w * h, 1);
    struct Refusal {
        const char* name;
        std::vector<Keyword> keys;
        const char* says;
    };
    const Refusal refusals[] = {
        {"no wcs", {}, "no world coordinates"},
        {"linear", {{"CTYPE1", "X"}, {"CTYPE2", "Y"}}, "no celestial WCS"},
        {"tan",
         {{"CTYPE1", "RA---TAN"}, {"CTYPE2", "DEC--TAN"}, {"CRPIX1", "", 4.5}, {"CRPIX2", "", 2.5},
          {"CDELT1", "", -0.01}, {"CDELT2", "", 0.01}, {"CRVAL1", "", 10}, {"CRVAL2", "", 41}},
         "TAN map of part of the sky"},
        {"fk4", carKeys(w, h, "RA--", "DEC-"), "FK4"},
        {"helio", carKeys(w, h, "HLON", "HLAT"), "frame this program does not take"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        std::vector<Keyword> keys = r.keys;
        if (std::string(r.name) == "fk4") {
            keys.push_back({"RADESYS", "FK4"});
            keys.push_back({"EQUINOX", "", 1950});
        }
        const std::string name = folder / (std::string(r.name) + ".fits");
        writeFits(name, FLOAT_IMG, {long(w), long(h)}, keys, flat);
        try {
            openImage(name);
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(e.message().find(r.says), std::string::npos) << e.message();
        }
    }

    // Four planes, and a file cut short.
    writeFits(folder / "four.fits", BYTE_IMG, {long(w), long(h), 4}, carKeys(w, h, "GLON", "GLAT"),
              std::vector<double>(w * h * 4, 1));
    EXPECT_THROW(openImage(folder / "four.fits"), EInvalidGraphic);
    writeFits(folder / "whole.fits", FLOAT_IMG, {400, 200}, carKeys(400, 200, "GLON", "GLAT"),
              std::vector<double>(400 * 200, 1));
    std::ifstream in(folder / "whole.fits", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(folder / "cut.fits", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    EXPECT_THROW(readImage(folder / "cut.fits"), EInvalidGraphic);
    // The same bytes from memory, cut inside a block (found by the fuzzer).
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_THROW(openImage(memorySource(data, bytes.size() / 2 + 1), FileKind::Fits)->read(), EInvalidGraphic);
    EXPECT_EQ(openImage(memorySource(data, bytes.size()), FileKind::Fits)->read().width(), 400u);
    // A NUL inside a quoted value: the card reads cut short, its quote never
    // closes, and the WCS parser must not be handed it (found by the fuzzer).
    std::vector<char> nul = bytes;
    const std::string ctype2 = "CTYPE2  = 'GLAT";
    const auto at = std::search(nul.begin(), nul.begin() + 2880, ctype2.begin(), ctype2.end());
    ASSERT_NE(at, nul.begin() + 2880);
    at[long(ctype2.size())] = '\0';
    try {
        openImage(memorySource(reinterpret_cast<const uint8_t*>(nul.data()), nul.size()), FileKind::Fits)->read();
        ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_NE(e.message().find("CTYPE2"), std::string::npos) << e.message();
    }
    std::ofstream(folder / "text.fits") << "SIMPLE = nonsense";
    EXPECT_THROW(openImage(folder / "text.fits"), EInvalidGraphic);
}

} // namespace
} // namespace gyrelle::imagefiles::testing
