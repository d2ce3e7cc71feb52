// OpenEXR files: every layout, sample type, compression and tiling comes back
// as it went out; files OpenEXR itself makes in forms the writer does not
// (named layers, odd channel names, mixed types, windows) read as the
// picture they hold; what cannot be mapped to grey, RGB or RGBA is refused
// with the layers it holds named.
#include "ExrFixtures.h"
#include "RasterSamples.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "platform/Exceptions.h"
#include "platform/HalfFloat.h"
#include "platform/PictureBudget.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace gyrelle::imagefiles::testing {
namespace {

using gyrelle::test::TempFolder;

// Writes EXR files into a temporary folder, reads them back and compares samples, layouts or the
// exact failure text. The files come from three places: the project's own writer, OpenEXR through
// the fixture helpers, and written files whose bytes are then patched to damage one chosen field.
// Samples are compared through sampleAt or SameSamples, and refusals through readFailure, which
// turns an exception into its message. Several tests write the same file name again and again, so
// each read must follow its own write.
float sampleAt(const Raster& r, uint32_t x, uint32_t y, int c)
{
    const PixelLayout& l = r.layout();
    // Samples of a pixel lie side by side, so the offset is (x * channels + c) samples into the
    // row. For half RGB at x = 2, c = 1 that is (2 * 3 + 1) * 2 = 14 bytes.
    const uint8_t* p = r.row(y) + (size_t(x) * size_t(l.channels()) + size_t(c)) * size_t(l.bytesPerSample());
    if (l.kind == SampleKind::Half) {
        uint16_t h;
        std::memcpy(&h, p, 2);
        return halfToFloat(h);
    }
    // Whatever is not half is taken as a 4-byte float, so callers must pass a raster of one of
    // these two kinds. An 8-bit raster would be read past its samples.
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Returns the message of the failure, or an empty string when the whole picture was read, so
// comparing with "" checks for success. Exceptions of other types are not caught here and fail the
// test that called.
std::string readFailure(const std::string& name)
{
    try {
        // Both steps are needed: opening gives the header, and the pixel data is decoded by
        // read(), so damage in a chunk may show only there.
        openImage(name)->read();
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

// Four models, two sample kinds, tiled or not, and six compressions make 96 combinations; leaving
// out PXR24 for floats takes away 8, so 88 files are written.
TEST(ExrFiles, EveryLayoutTypeTilingAndLosslessCompressionComesBackExactly)
{
    TempFolder folder;
    const ColourModel models[] = {ColourModel::Grey, ColourModel::GreyAlpha, ColourModel::Rgb, ColourModel::Rgba};
    const ExrCompression lossless[] = {ExrCompression::None, ExrCompression::Rle, ExrCompression::Zips,
                                       ExrCompression::Zip, ExrCompression::Piz, ExrCompression::Pxr24};
    // Counts the files and also seeds the pattern. It is raised while the name is built, after the
    // raster has been made, so every combination has its own seed and file name.
    int n = 0;
    for (const ColourModel model : models)
        for (const SampleKind kind : {SampleKind::Half, SampleKind::Float})
            for (const bool tiled : {false, true})
                for (const ExrCompression c : lossless) {
                    // PXR24 keeps 24 bits of a float.
                    if (c == ExrCompression::Pxr24 && kind == SampleKind::Float)
                        continue;
                    // Sides that end inside a tile and inside a chunk of 16 or 32 lines.
                    const RasterForm form = FormOf(70, 37, model, kind == SampleKind::Half ? 16 : 32, kind);
                    const Raster original = PatternRaster(form, uint32_t(n));
                    WriteSettings s;
                    s.exrCompression = c;
                    s.exrTiled = tiled;
                    const std::string name = folder / ("sky" + std::to_string(n++) + ".exr");
                    SCOPED_TRACE(describeLayout(form.layout) + ", " + exrCompressionName(c) + (tiled ? ", tiled" : ""));
                    writeImageFile(name, original, s);
                    const auto reader = openImage(name);
                    // The header is checked as well as the samples: a lossless file gives the same
                    // samples whichever compression or tiling was used, so a setting that was
                    // ignored would not show in them.
                    EXPECT_EQ(reader->header().kind, FileKind::Exr);
                    EXPECT_EQ(reader->header().exrCompression, c);
                    EXPECT_EQ(reader->header().tiled, tiled);
                    EXPECT_TRUE(SameSamples(original, reader->read()));
                }
}

TEST(ExrFiles, EveryHalfBitPatternComesBackAsItWent)
{
    // Subnormals, ±0, ±infinity and NaN with every payload: the bits themselves.
    TempFolder folder;
    Raster all = Raster::uninitialised(FormOf(256, 256, ColourModel::Grey, 16, SampleKind::Half));
    // The row gives the high byte and the column the low byte, so the 65536 pixels hold each
    // 16-bit pattern once. Pixel x = 2, y = 1 holds 1 * 256 + 2 = 258.
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const uint16_t h = uint16_t(y << 8 | x);
            // The bits are copied as they are. Going through a float could change the payload of a
            // NaN, and the test would then no longer cover every pattern.
            std::memcpy(all.row(y) + 2 * x, &h, 2);
        }
    for (const ExrCompression c : {ExrCompression::None, ExrCompression::Zip, ExrCompression::Piz, ExrCompression::Pxr24}) {
        WriteSettings s;
        s.exrCompression = c;
        writeImageFile(folder / "all.exr", all, s);
        EXPECT_TRUE(SameSamples(all, readImage(folder / "all.exr"))) << exrCompressionName(c);
    }
}

TEST(ExrFiles, LossyCompressionsKeepTheFormAndNearlyTheValues)
{
    TempFolder folder;
    // A smooth sky with highlights past 1 and a negative corner.
    Raster sky = Raster::uninitialised(FormOf(96, 48, ColourModel::Rgb, 16, SampleKind::Half));
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 96; ++x)
            for (int c = 0; c < 3; ++c) {
                // The values swing around 0.5 - 0.2 = 0.3 by at most 3, so they stay between -2.7
                // and 3.3, with both signs and values above 1.
                const float v = 0.5f + 3.0f * std::sin(0.05f * float(x) + float(c)) * std::cos(0.07f * float(y)) - 0.2f;
                const uint16_t h = floatToHalf(v);
                std::memcpy(sky.row(y) + (size_t(x) * 3 + size_t(c)) * 2, &h, 2);
            }
    for (const ExrCompression c : {ExrCompression::B44, ExrCompression::B44a, ExrCompression::Dwaa, ExrCompression::Dwab}) {
        SCOPED_TRACE(exrCompressionName(c));
        WriteSettings s;
        s.exrCompression = c;
        writeImageFile(folder / "lossy.exr", sky, s);
        const Raster back = readImage(folder / "lossy.exr");
        // This must stop the test, because the loops below index the decoded raster with the size
        // and channels of the original.
        ASSERT_EQ(back.layout(), sky.layout());
        // The error is divided by 1 + |original|, which makes it nearly absolute close to 0 and
        // nearly relative for highlights. Reading 3.4 for 3 counts as 0.4 / 4 = 0.1, and 0.1 for 0
        // also counts as 0.1.
        double worst = 0;
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 96; ++x)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::fabs(double(sampleAt(back, x, y, k)) - sampleAt(sky, x, y, k))
                                                / (1 + std::fabs(sampleAt(sky, x, y, k))));
        EXPECT_LT(worst, 0.25); // B44 loses most where a 4 × 4 block crosses 0
    }
}

// One case for the test below: a file for OpenEXR to write, and the model, sample kind and channel
// order that its raster must have.
struct Fixture {
    const char* name;
    ExrFixture file;
    ColourModel model;
    SampleKind kind;
    std::vector<std::string> order; // the file's channels in the raster's order
};

TEST(ExrFiles, ReadsTheChannelsOpenExrWritesInTheRastersOrder)
{
    TempFolder folder;
    const int w = 5, h = 3;
    // Makes a channel of w * h values from a given start. Channels of one file get different
    // starts, so that two exchanged channels show up as wrong values.
    auto ch = [&](const char* name, Imf::PixelType type, float start) {
        return ExrChannel{name, type, ExrRamp(w, h, start)};
    };
    // The cases fix these rules: a single layer's prefix does not matter, nor does the case of R,
    // G and B; a lone channel of any name is grey; one float channel among halves makes the whole
    // raster float; and 32-bit unsigned values are read as float.
    const Fixture fixtures[] = {
        {"rgb half", {w, h, {ch("R", Imf::HALF, 1), ch("G", Imf::HALF, 2), ch("B", Imf::HALF, -3)}},
         ColourModel::Rgb, SampleKind::Half, {"R", "G", "B"}},
        {"one named layer, float, piz, tiled",
         {w, h, {ch("sky.A", Imf::FLOAT, 1), ch("sky.B", Imf::FLOAT, 2), ch("sky.G", Imf::FLOAT, 3), ch("sky.R", Imf::FLOAT, 4)},
          Imf::PIZ_COMPRESSION, true},
         ColourModel::Rgba, SampleKind::Float, {"sky.R", "sky.G", "sky.B", "sky.A"}},
        {"mipmapped tiles", {w, h, {ch("R", Imf::HALF, 1), ch("G", Imf::HALF, 2), ch("B", Imf::HALF, -3)},
                             Imf::ZIP_COMPRESSION, true, 2, Imf::MIPMAP_LEVELS},
         ColourModel::Rgb, SampleKind::Half, {"R", "G", "B"}},
        {"ripmapped tiles", {w, h, {ch("Y", Imf::FLOAT, 1)}, Imf::PIZ_COMPRESSION, true, 2, Imf::RIPMAP_LEVELS},
         ColourModel::Grey, SampleKind::Float, {"Y"}},
        {"lower-case names", {w, h, {ch("r", Imf::HALF, 1), ch("g", Imf::HALF, 2), ch("b", Imf::HALF, 3)}},
         ColourModel::Rgb, SampleKind::Half, {"r", "g", "b"}},
        {"luminance", {w, h, {ch("Y", Imf::HALF, 7)}}, ColourModel::Grey, SampleKind::Half, {"Y"}},
        {"luminance and alpha", {w, h, {ch("Y", Imf::FLOAT, 7), ch("A", Imf::FLOAT, 0.5f)}}, ColourModel::GreyAlpha,
         SampleKind::Float, {"Y", "A"}},
        {"any one channel", {w, h, {ch("dust.Z", Imf::FLOAT, -9)}}, ColourModel::Grey, SampleKind::Float, {"dust.Z"}},
        {"half and float mixed", {w, h, {ch("R", Imf::HALF, 1), ch("G", Imf::FLOAT, 2.1f), ch("B", Imf::HALF, 3)}},
         ColourModel::Rgb, SampleKind::Float, {"R", "G", "B"}},
        {"32-bit unsigned", {w, h, {ch("id", Imf::UINT, 100)}}, ColourModel::Grey, SampleKind::Float, {"id"}},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        WriteExrWithOpenExr(folder / "f.exr", f.file);
        const Raster r = readImage(folder / "f.exr");
        ASSERT_EQ(r.layout().model, f.model);
        ASSERT_EQ(r.layout().kind, f.kind);
        ASSERT_EQ(r.width(), uint32_t(w));
        ASSERT_EQ(r.height(), uint32_t(h));
        // k is the channel's place in the raster, and the name leads back to the values put into
        // the file. In the "sky" case k = 0 is "sky.R", which stands fourth in the fixture's list.
        for (size_t k = 0; k < f.order.size(); ++k) {
            const ExrChannel* c = nullptr;
            for (const ExrChannel& e : f.file.channels)
                if (e.name == f.order[k])
                    c = &e;
            // A name in the expected order that the fixture does not hold is a mistake in the
            // table; stopping here keeps the null pointer from being used below.
            ASSERT_NE(c, nullptr);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The expected value first passes through the type stored in the file: half
                    // rounds it and unsigned drops its fraction. Widening half to float is exact,
                    // so equality can be asked for. In the mixed case G is stored as float, so 2.1
                    // must come back unrounded although its neighbours are half.
                    float want = c->values[size_t(y * w + x)];
                    if (c->type == Imf::HALF)
                        want = float(Imath::half(want));
                    else if (c->type == Imf::UINT)
                        want = float(uint32_t(want));
                    EXPECT_EQ(sampleAt(r, uint32_t(x), uint32_t(y), int(k)), want) << c->name << " at " << x << ", " << y;
                }
        }
    }
}

TEST(ExrFiles, TheDisplayWindowIsThePictureWhenThePixelsLieInIt)
{
    TempFolder folder;
    ExrFixture f;
    f.width = 6;
    f.height = 4;
    // Pixels (1, 1) … (3, 2) of a 6 × 4 display: the rest transparent black.
    f.dataWindow = Imath::Box2i(Imath::V2i(1, 1), Imath::V2i(3, 2));
    // A channel holds values for the data window alone. Its corners are inclusive, so (1, 1) to
    // (3, 2) is 3 × 2 = 6 values, not the 24 of the display window.
    f.channels = {{"Y", Imf::HALF, ExrRamp(3, 2, 1)}, {"A", Imf::HALF, std::vector<float>(6, 1.0f)}};
    WriteExrWithOpenExr(folder / "window.exr", f);
    const Raster r = readImage(folder / "window.exr");
    ASSERT_EQ(r.width(), 6u);
    ASSERT_EQ(r.height(), 4u);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            // Display coordinates are moved back by the window's corner: pixel (3, 2) is value (2
            // - 1) * 3 + (3 - 1) = 5, the last of six. The index is worked out only inside the
            // window, where the unsigned subtractions cannot wrap.
            const float want = inside ? float(Imath::half(f.channels[0].values[(y - 1) * 3 + (x - 1)])) : 0.0f;
            EXPECT_EQ(sampleAt(r, x, y, 0), want) << x << ", " << y;
            EXPECT_EQ(sampleAt(r, x, y, 1), inside ? 1.0f : 0.0f) << x << ", " << y;
        }

    // Pixels past the display window: the picture is theirs.
    f.dataWindow = Imath::Box2i(Imath::V2i(-1, -2), Imath::V2i(6, 3));
    // From -1 to 6 is 8 columns and from -2 to 3 is 6 rows, both ends counted. The display window
    // is still 6 × 4, so the size read below can come only from the data window.
    f.channels = {{"Y", Imf::FLOAT, ExrRamp(8, 6, 1)}};
    WriteExrWithOpenExr(folder / "overscan.exr", f);
    const Raster o = readImage(folder / "overscan.exr");
    ASSERT_EQ(o.width(), 8u);
    ASSERT_EQ(o.height(), 6u);
    // The raster starts at the data window's corner, so its pixel (7, 5) is (6, 3) in the file's
    // coordinates, the last value of the ramp.
    EXPECT_EQ(sampleAt(o, 7, 5, 0), f.channels[0].values.back());
}

TEST(ExrFiles, RefusesWhatCannotBeGreyRgbOrRgbaNamingWhatItHolds)
{
    TempFolder folder;
    const int w = 4, h = 2;
    auto ch = [&](const char* name) { return ExrChannel{name, Imf::HALF, ExrRamp(w, h, 1)}; };
    struct Refusal {
        const char* name;
        std::vector<ExrChannel> channels;
        const char* message;
    } refusals[] = {
        {"two layers", {ch("R"), ch("G"), ch("B"), ch("depth.Z")},
         "EXR: unsupported layers (no layer): B, G, R; depth: Z (one layer of grey (Y), RGB or RGBA channels can be projected)"},
        {"two named layers", {ch("left.Y"), ch("right.Y")}, "EXR: unsupported layers left: Y; right: Y"},
        {"two colours", {ch("R"), ch("G")}, "EXR: unsupported channels (no layer): G, R (grey (Y), RGB or RGBA can be projected)"},
        {"luminance and chroma", {ch("BY"), ch("RY"), ch("Y")}, "EXR: unsupported channels (no layer): BY, RY, Y"},
        {"RGB and more", {ch("R"), ch("G"), ch("B"), ch("A"), ch("Z")}, "EXR: unsupported channels (no layer): A, B, G, R, Z"},
    };
    // The messages list channels in alphabetical order, not in the order given here: R and G are
    // reported as "G, R".
    for (const Refusal& r : refusals) {
        ExrFixture f;
        f.width = w;
        f.height = h;
        f.channels = r.channels;
        WriteExrWithOpenExr(folder / "r.exr", f);
        const std::string message = readFailure(folder / "r.exr");
        // Finding the text at position 0 means that the message starts with it, so an entry in the
        // table may leave out the closing hint.
        EXPECT_EQ(message.rfind(r.message, 0), 0u) << r.name << ": " << message;
    }

    ExrFixture rgb{w, h, {ch("R"), ch("G"), ch("B")}};
    ExrFixture depth{w, h, {ExrChannel{"Z", Imf::FLOAT, ExrRamp(w, h, 5)}}};
    WriteMultiPartExr(folder / "parts.exr", {{"beauty", rgb}, {"depth", depth}});
    EXPECT_EQ(readFailure(folder / "parts.exr"),
              "EXR: unsupported file of 2 parts (beauty, depth): one picture of grey (Y), RGB or RGBA channels can be "
              "projected");
    // One part alone is a picture like any other.
    WriteMultiPartExr(folder / "part.exr", {{"beauty", rgb}});
    // The number of parts decides, not the way the file was made: the same RGB part is refused
    // beside a second one and read when it is alone.
    EXPECT_EQ(readFailure(folder / "part.exr"), "");
}

TEST(ExrFiles, DamagedDataIsToldFromACutFile)
{
    TempFolder folder;
    const Raster sky = PatternRaster(FormOf(64, 64, ColourModel::Rgb, 16, SampleKind::Half));
    for (const bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiled" : "scan lines");
        WriteSettings s;
        s.exrTiled = tiled;
        writeImageFile(folder / "sky.exr", sky, s);
        // The noise starts 200 bytes before the end and stops 100 bytes before it. The length of
        // the file does not change, so the chunk offsets still hold and only compressed data is
        // wrong.
        std::vector<uint8_t> bytes = folder.read("sky.exr");
        // Noise over the last chunk's compressed data.
        for (size_t i = bytes.size() - 200; i < bytes.size() - 100; ++i)
            bytes[i] = uint8_t(i * 37);
        folder.write("noise.exr", bytes);
        // Told before the library decodes it, by the chunk it lies in.
        const std::string noise = readFailure(folder / "noise.exr");
        // The text stops before the chunk's number, as the test does not fix which chunk the noise
        // falls in.
        EXPECT_EQ(noise.rfind("EXR file is damaged (chunk ", 0), 0u) << noise;
        // An offset table entry pointing past the end.
        bytes = folder.read("sky.exr");
        // One missing byte is enough: header and offset table are whole, but the last chunk now
        // reaches past the end. This must be reported as a cut file, not as damage.
        folder.write("cut.exr", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
        EXPECT_EQ(readFailure(folder / "cut.exr"), "EXR file is truncated");
    }
}

// A chunk that holds no bytes, or unpacks to fewer than its pixels take,
// would leave the rest of them to whatever the library's buffer last held:
// it is refused, never read as pixels.
TEST(ExrFiles, AChunkThatUnpacksShortIsRefused)
{
    TempFolder folder;
    // A line takes 16 pixels * 3 channels * 2 bytes = 96 bytes. The compressions used below put
    // one line in a chunk, so the file has four chunks of 96 unpacked bytes.
    const Raster sky = PatternRaster(FormOf(16, 4, ColourModel::Rgb, 16, SampleKind::Half));
    // A zlib stream of one stored block.
    const auto zlibStored = [](const std::vector<uint8_t>& data) {
        // Two bytes of zlib header, then a final stored block: its length, low byte first, and the
        // complement of that length. Ten bytes of data give 0A 00 F5 FF. The length field has 16
        // bits, so the data must stay below 65536 bytes.
        std::vector<uint8_t> z = {0x78, 0x01, 0x01, uint8_t(data.size()), uint8_t(data.size() >> 8),
                                  uint8_t(~data.size()), uint8_t(~data.size() >> 8)};
        // The Adler-32 checksum has to be right, so that the stream is valid and only its length
        // is at fault. For ten bytes of 7, a ends at 1 + 70 = 71 and b at 395.
        uint32_t a = 1, b = 0;
        for (const uint8_t d : data) {
            z.push_back(d);
            a = (a + d) % 65521;
            b = (b + a) % 65521;
        }
        const uint32_t adler = b << 16 | a;
        // zlib stores the checksum with its high byte first, unlike the block length above.
        for (const int shift : {24, 16, 8, 0})
            z.push_back(uint8_t(adler >> shift));
        return z;
    };
    // Data to put in place of chunk 0, and the exact message expected. Apart from the empty one,
    // each unpacks to 10 bytes instead of 96; in the run-length case a count of 9 stands for 9 + 1
    // copies of the 7.
    struct Case {
        const char* name;
        ExrCompression compression;
        std::vector<uint8_t> data;
        const char* message;
    } cases[] = {
        {"empty", ExrCompression::Zips, {}, "EXR file is damaged (a chunk of 0 bytes)"},
        {"short zip", ExrCompression::Zips, zlibStored(std::vector<uint8_t>(10, 7)),
         "EXR file is damaged (chunk 0 does not unpack to the 96 bytes of its pixels)"},
        {"short run", ExrCompression::Rle, {9, 7},
         "EXR file is damaged (chunk 0 does not unpack to the 96 bytes of its pixels)"},
        {"short raw", ExrCompression::None, std::vector<uint8_t>(10, 7),
         "EXR file is damaged (chunk 0 does not unpack to the 96 bytes of its pixels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings s;
        s.exrCompression = c.compression;
        writeImageFile(folder / "sky.exr", sky, s);
        std::vector<uint8_t> bytes = folder.read("sky.exr");
        // The table of four chunks lies just before the first of them.
        size_t table = 0;
        // Four offsets of 8 bytes take 32 bytes, so the table is where the value read equals its
        // own position plus 32: at 300 it would be 332. The search starts behind the 8 bytes of
        // magic number and version, which leaves 0 free to mean not found.
        for (size_t p = 8; p + 8 <= bytes.size(); ++p) {
            uint64_t first = 0;
            std::memcpy(&first, &bytes[p], 8);
            if (first == p + 32) {
                table = p;
                break;
            }
        }
        ASSERT_NE(table, 0u);
        // Chunk 0 again at the end of the file, its row and byte count first.
        const uint64_t at = bytes.size();
        // Only the first entry is turned to the end of the file. The old chunk stays where it was,
        // so the other three offsets remain right.
        std::memcpy(&bytes[table], &at, 8);
        // A scan-line chunk starts with its row and its byte count, 4 bytes each. The count
        // matches the data that follows, so the chunk is whole in the file and falls short only
        // when unpacked.
        const uint32_t row = 0, size = uint32_t(c.data.size());
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&row), reinterpret_cast<const uint8_t*>(&row) + 4);
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
        bytes.insert(bytes.end(), c.data.begin(), c.data.end());
        folder.write("short.exr", bytes);
        EXPECT_EQ(readFailure(folder / "short.exr"), c.message);
    }
}

// A channel list is read to its own end, whatever size its attribute
// declares: one that declares less would set the library reading the next
// attributes' sizes out of step (and allocating what those bytes say).
TEST(ExrFiles, AHeaderReadOutOfStepIsDamaged)
{
    TempFolder folder;
    writeImageFile(folder / "sky.exr", PatternRaster(FormOf(8, 4, ColourModel::Rgb, 16, SampleKind::Half)));
    const std::vector<uint8_t> bytes = folder.read("sky.exr");
    const std::string type = "chlist";
    const auto at = std::search(bytes.begin(), bytes.end(), type.begin(), type.end());
    ASSERT_NE(at, bytes.end());
    // The type name ends with a zero byte and the 4-byte size follows it, low byte first: 6
    // letters + 1 from where "chlist" was found.
    const size_t sizeField = size_t(at - bytes.begin()) + type.size() + 1;
    // An entry with a one-letter name takes 2 + 16 = 18 bytes, and a zero byte ends the list, so
    // three such channels take 55. Taking off 1 loses the end mark and 18 a whole entry; 4 and 30
    // end inside an entry.
    for (const uint8_t shorter : {1, 4, 18, 30}) {
        std::vector<uint8_t> cut = bytes;
        cut[sizeField] = uint8_t(cut[sizeField] - shorter);
        folder.write("step.exr", cut);
        const std::string message = readFailure(folder / "step.exr");
        // Where the reading goes wrong depends on how much was taken off, so any report of damage
        // or truncation will do; an empty message, meaning the file was read, will not.
        EXPECT_TRUE(message == "EXR file is damaged (its header is invalid)" || message == "EXR file is truncated"
                    || message.rfind("EXR file is damaged", 0) == 0)
            << int(shorter) << ": " << message;
    }
    // One that declares more ends inside its own value, where the library
    // would take the rest for the next attribute and its size (found by the
    // fuzzer: a 1.6 GB allocation from a 222-byte file).
    const uint32_t listSize = uint32_t(bytes[sizeField]) | uint32_t(bytes[sizeField + 1]) << 8;
    std::vector<uint8_t> longer = bytes;
    // Changing the low byte is enough, as 55 + 24 = 79 still fits in it. The list itself is
    // unchanged, so its end mark now comes before the declared end.
    longer[sizeField] = uint8_t(longer[sizeField] + 24);
    folder.write("longer.exr", longer);
    EXPECT_EQ(readFailure(folder / "longer.exr"),
              "EXR file is damaged (a channel list that does not end where its size says)");
    // A value of a fixed size is read at that size whatever the attribute
    // declares.
    const std::string compression = std::string("compression") + '\0' + "compression" + '\0';
    const auto named = std::search(bytes.begin(), bytes.end(), compression.begin(), compression.end());
    ASSERT_NE(named, bytes.end());
    std::vector<uint8_t> fixed = bytes;
    // The size follows the name and the type, each with its closing zero. The value stays one byte
    // long; only the size declared for it becomes 40.
    fixed[size_t(named - bytes.begin()) + compression.size()] = 40;
    folder.write("fixed.exr", fixed);
    EXPECT_EQ(readFailure(folder / "fixed.exr"), "EXR file is damaged (a compression attribute of 40 bytes, not 1)");
    // A preview image is allocated at the width and height it gives: they
    // must fill its declared size.
    std::vector<uint8_t> preview = bytes;
    const std::string attribute = std::string("preview") + '\0' + "preview" + '\0';
    // An attribute is its name, its type, a size and the value. The size of 8 covers just the
    // width and height, while 60000 × 60000 pixels of 4 bytes would ask for 14.4 GB.
    std::vector<uint8_t> inserted(attribute.begin(), attribute.end());
    for (const uint32_t v : {8u, 60000u, 60000u}) // size, width, height
        for (int b = 0; b < 4; ++b) inserted.push_back(uint8_t(v >> (8 * b)));
    // The size field takes 4 bytes and the list follows it, so this position is where the next
    // attribute begins. Anywhere else the insertion would break a value and another check could
    // answer first.
    preview.insert(preview.begin() + long(sizeField + 4 + listSize), inserted.begin(), inserted.end());
    folder.write("preview.exr", preview);
    EXPECT_EQ(readFailure(folder / "preview.exr"),
              "EXR file is damaged (a preview image whose width and height do not fill its size)");
}

TEST(ExrFiles, ThePictureBudgetIsAskedBeforeThePixelsAreDecoded)
{
    TempFolder folder;
    writeImageFile(folder / "sky.exr", PatternRaster(FormOf(64, 32, ColourModel::Rgb, 16, SampleKind::Half)));
    {
        // The picture has 64 * 32 = 2048 pixels and the limit is one less. Opening must still
        // work, so that a caller can learn the size; only read() throws. The limit ends with this
        // block, before memory is tested.
        const PixelLimitScope limit(64 * 32 - 1);
        const auto reader = openImage(folder / "sky.exr");
        EXPECT_EQ(reader->header().form.width, 64u);
        EXPECT_THROW(reader->read(), EPixelLimit);
    }
    // Three half channels take 6 bytes a pixel, 12288 bytes in all. One byte less is refused and
    // the exact amount is enough, which fixes the boundary from both sides.
    setAvailableMemoryForTesting(64 * 32 * 6 - 1);
    EXPECT_THROW(readImage(folder / "sky.exr"), EPictureMemory);
    setAvailableMemoryForTesting(64 * 32 * 6);
    EXPECT_NO_THROW(readImage(folder / "sky.exr"));
    // The set amount outlives this test unless it is cleared, and would then limit the pictures of
    // later tests.
    setAvailableMemoryForTesting(std::nullopt);
}

TEST(ExrFiles, OtherSamplesAreWrittenAsHalfOrFloatBetweenZeroAndOne)
{
    TempFolder folder;
    // Up to 8 bits a sample goes to half, whose 11 significant bits keep 256 levels apart. 16-bit
    // samples need float, since half cannot hold 65536 levels between 0 and 1.
    struct Case {
        const char* name;
        RasterForm form;
        PixelLayout written;
    } cases[] = {
        {"8-bit rgb", FormOf(9, 4, ColourModel::Rgb, 8), {ColourModel::Rgb, 16, SampleKind::Half}},
        {"4-bit grey", FormOf(9, 4, ColourModel::Grey, 4), {ColourModel::Grey, 16, SampleKind::Half}},
        {"16-bit grey and alpha", FormOf(9, 4, ColourModel::GreyAlpha, 16), {ColourModel::GreyAlpha, 32, SampleKind::Float}},
        {"8-bit palette with alpha", FormOf(9, 4, ColourModel::Palette, 8), {ColourModel::Rgba, 16, SampleKind::Half}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster original = PatternRaster(c.form);
        // The form announced beforehand and the layout found in the file are both held against the
        // same expectation, so the two cannot drift apart.
        EXPECT_EQ(writableForm(FileKind::Exr, c.form).layout, c.written);
        writeImageFile(folder / "levels.exr", original);
        const Raster back = readImage(folder / "levels.exr");
        ASSERT_EQ(back.layout(), c.written);
        const PixelLayout& l = c.form.layout;
        for (uint32_t x = 0; x < 9; ++x) {
            float want;
            if (l.model == ColourModel::Palette) {
                // The sample is an index, and the colour comes from the palette entry, whose parts
                // run to 65535. Green is compared, hence channel 1 of the raster read back.
                want = float(c.form.palette[original.row(2)[x]].green) / 65535.0f;
            } else if (l.bitsPerSample == 16) {
                uint16_t v;
                std::memcpy(&v, original.row(2) + 2 * size_t(x) * size_t(l.channels()), 2);
                want = float(v) / 65535.0f;
            } else {
                // Each sample has a byte of its own here, even at 4 bits, and is divided by the
                // highest level: 9 of 15 becomes 0.6.
                want = float(original.row(2)[size_t(x) * size_t(l.channels())]) / float((1 << l.bitsPerSample) - 1);
            }
            const int channel = l.model == ColourModel::Palette ? 1 : 0;
            if (c.written.kind == SampleKind::Half)
                want = halfToFloat(floatToHalf(want));
            // Equality is exact because a wanted value for a half file has been rounded to half
            // first, as the writer must do.
            EXPECT_EQ(sampleAt(back, x, 2, channel), want) << x;
        }
    }
    // Every 8-bit level stays apart from the others in half, and comes back.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(std::lround(halfToFloat(floatToHalf(float(v) / 255.0f)) * 255.0f), v);
}

} // namespace
} // namespace gyrelle::imagefiles::testing
