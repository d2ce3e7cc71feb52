// TIFF files as other tools write them: lists of strips, tiles or colour
// planes that do not cover the picture (refused, never filled from the
// file's own header), signed and double samples (held as 32-bit float), and
// YCbCr, in new- and old-style JPEG or stored plain (read as 8-bit RGB).
#include "LibraryFixtures.h"
#include "RasterSamples.h"
#include "imagefiles/ImageReader.h"
#include "platform/Exceptions.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <limits>

namespace gyrelle::imagefiles::testing {
namespace {

// The message of opening and reading `bytes` as a TIFF, or "" when it reads.
std::string TiffFailure(const std::vector<uint8_t>& bytes)
{
    // Opening and reading share one try block, so the message comes back whichever of the two
    // refuses the file. An exception of another type passes through and fails the test.
    try {
        openImage(memorySource(bytes.data(), bytes.size()), FileKind::Tiff)->read();
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

void Put(std::vector<uint8_t>& f, size_t at, int bytes, uint32_t v) { PutTiffNumber(f, at, bytes, v); }

// Value `index` of a LONG list of more than one value.
void SetListValue(std::vector<uint8_t>& f, uint16_t tag, uint32_t index, uint32_t value)
{
    // An offset of 0 stands for a tag that is not in the directory; no entry can lie there, as the
    // file's header does.
    const size_t entry = TiffEntryOf(f, tag);
    ASSERT_NE(entry, 0u);
    // A classic TIFF entry is 12 bytes: tag, type, count, then 4 bytes at offset 8 for the value.
    // Two or more LONGs do not fit there, so those 4 bytes say where the list is, and value 1 lies
    // 4 bytes into it.
    Put(f, TiffNumber(f, entry + 8, 4) + 4 * index, 4, value);
}

// A file of `spp` 8-bit samples (RGB, or grey with alpha for 2), all of them 77.
std::vector<uint8_t> PlainTiff(uint32_t width, uint32_t height, uint16_t spp, bool separate, uint32_t tile,
                               uint32_t rowsPerStrip, const char* mode = "w")
{
    // The folder lasts only as long as this call, so the file is returned as bytes, which the
    // tests can then damage in memory.
    gyrelle::test::TempFolder folder;
    const std::string name = folder / "f.tif";
    EXPECT_TRUE(WriteTiffWithLibtiff(
        name, mode,
        [&](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
            if (spp == 2 || spp == 4) {
                const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
                TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
            }
            // A tile size of 0 selects strips; rowsPerStrip is then used, and otherwise ignored.
            if (tile) {
                TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
                TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
            } else {
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
            }
        },
        [&](TIFF* tif) {
            // libtiff counts the pieces of all planes together: 40 × 16 RGB in separate planes
            // with strips of 8 rows has 2 strips a plane, so 6 pieces, and the loop below needs no
            // plane index.
            const uint32_t pieces = tile ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
            // With every sample the same, one buffer does for all pieces, whatever their place or
            // plane.
            std::vector<uint8_t> data(size_t(tile ? TIFFTileSize(tif) : TIFFStripSize(tif)), 77);
            for (uint32_t p = 0; p < pieces; ++p)
                if ((tile ? TIFFWriteEncodedTile(tif, p, data.data(), tmsize_t(data.size()))
                          : TIFFWriteEncodedStrip(tif, p, data.data(), tmsize_t(data.size())))
                    < 0)
                    return false;
            return true;
        }));
    return folder.read("f.tif");
}

struct ShortList {
    const char* name;
    const char* mode; // "w" little-endian, "wb" big-endian
    uint16_t spp;
    bool separate;
    uint32_t tile; // 0: strips
    uint32_t rowsPerStrip;
    uint32_t offsets, byteCounts; // values left in each list; 0: all of them
    // The part of the expected message between the brackets.
    const char* reason;
};

// Pieces are listed plane after plane, so a count tells which planes are lost. With 2 strips a
// plane, 3 offsets of 6 are all of red, half of green and none of blue; with 3 tiles a plane, 9 of
// 12 leave out alpha alone. Where both lists are cut, the message speaks of the offsets.
TEST(TiffPieceLists, AListShorterThanThePictureIsRefusedByWhatIsMissing)
{
    // 40 × 16: strips of 2 rows make 8; tiles of 16 make 3 × 1.
    const ShortList cases[] = {
        {"strip offsets", "w", 3, false, 0, 2, 3, 0, "it lists 3 strip offsets where its 8 strips need 8"},
        {"big-endian strip offsets", "wb", 3, false, 0, 2, 3, 0, "it lists 3 strip offsets where its 8 strips need 8"},
        {"strip byte counts", "w", 3, false, 0, 2, 0, 5, "it lists 5 strip byte counts where its 8 strips need 8"},
        {"tile offsets", "w", 3, false, 16, 0, 2, 0, "it lists 2 tile offsets where its 3 tiles need 3"},
        {"green and blue planes", "w", 3, true, 0, 8, 2, 2,
         "it lists 2 strip offsets where its 3 colour planes of 2 strips need 6: the green and blue planes are "
         "missing"},
        {"a plane cut short", "w", 3, true, 0, 8, 3, 3,
         "it lists 3 strip offsets where its 3 colour planes of 2 strips need 6: the green plane is cut short and "
         "the blue plane is missing"},
        {"alpha plane of tiles", "w", 4, true, 16, 0, 9, 9,
         "it lists 9 tile offsets where its 4 colour planes of 3 tiles need 12: the alpha plane is missing"},
        {"grey plane alone", "w", 2, true, 0, 16, 1, 1,
         "it lists 1 strip offset where its 2 colour planes of 1 strip need 2: the alpha plane is missing"},
    };
    for (const ShortList& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = PlainTiff(40, 16, c.spp, c.separate, c.tile, c.rowsPerStrip, c.mode);
        // The file must read before it is cut, so that the failure afterwards can only come from
        // the shortened list.
        ASSERT_EQ(TiffFailure(file), "");
        // Strips and tiles keep their lists under different tags, so the tag follows from how the
        // case was written.
        if (c.offsets) {
            ASSERT_TRUE(ShortenTiffList(file, c.tile ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, c.offsets));
        }
        if (c.byteCounts) {
            ASSERT_TRUE(ShortenTiffList(file, c.tile ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, c.byteCounts));
        }
        EXPECT_EQ(TiffFailure(file), std::string("TIFF file is damaged (") + c.reason + ")");
        // Refused from the header, before any pixel is asked for.
        EXPECT_THROW(openImage(memorySource(file.data(), file.size()), FileKind::Tiff), EInvalidGraphic);
    }
}

// Here the lists have their full length and only one value in them is wrong, so the failure is
// reported as truncation and not as the damage of the lists above.
TEST(TiffPieceLists, AStripOrTileBeyondTheEndOfTheFileIsTruncation)
{
    for (const uint32_t tile : {0u, 16u}) {
        SCOPED_TRACE(tile ? "tiles" : "strips");
        const std::vector<uint8_t> sound = PlainTiff(40, 16, 3, false, tile, 2);
        const uint16_t offsets = tile ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
        const uint16_t counts = tile ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
        // Each copy gets one wrong value, so that the offset and the byte count are tested apart.
        std::vector<uint8_t> far = sound, long_ = sound;
        // Piece 1 now starts 1000 bytes after the last byte of the file.
        SetListValue(far, offsets, 1, uint32_t(sound.size()) + 1000);
        // A piece as long as the file itself must run past the end, since it starts after the
        // header.
        SetListValue(long_, counts, 1, uint32_t(sound.size()));
        EXPECT_EQ(TiffFailure(far), "TIFF file is truncated");
        EXPECT_EQ(TiffFailure(long_), "TIFF file is truncated");
    }
}

// ---- signed and double samples ----

struct StoredCase {
    const char* name;
    const char* mode; // "w" classic, "wb" big-endian, "w8" BigTIFF
    uint16_t format;
    uint16_t bits;
    ColourModel model;
    bool separate;
    uint32_t tile; // 0: strips of 3 rows
    uint16_t compression;
    // 1 is no predictor, 2 the difference from the neighbouring sample, 3 the floating-point one.
    uint16_t predictor;
};

// Signed samples of 8, 16 and 32 bits and doubles, spread over strips and tiles, interleaved and
// in planes, both byte orders and BigTIFF. Predictor 2 goes with an integer case and 3 with a
// floating-point one, as each is defined for that kind of sample.
const StoredCase kStoredCases[] = {
    {"int8 grey strips", "w", SAMPLEFORMAT_INT, 8, ColourModel::Grey, false, 0, COMPRESSION_NONE, 1},
    {"int16 grey strips lzw predictor", "w", SAMPLEFORMAT_INT, 16, ColourModel::Grey, false, 0, COMPRESSION_LZW, 2},
    {"big-endian int16 rgb planes in strips", "wb", SAMPLEFORMAT_INT, 16, ColourModel::Rgb, true, 0,
     COMPRESSION_ADOBE_DEFLATE, 1},
    {"bigtiff int32 rgb tiles deflate", "w8", SAMPLEFORMAT_INT, 32, ColourModel::Rgb, false, 16,
     COMPRESSION_ADOBE_DEFLATE, 1},
    {"int32 grey alpha planes in tiles", "w", SAMPLEFORMAT_INT, 32, ColourModel::GreyAlpha, true, 16,
     COMPRESSION_NONE, 1},
    {"double grey strips float predictor", "w", SAMPLEFORMAT_IEEEFP, 64, ColourModel::Grey, false, 0,
     COMPRESSION_ADOBE_DEFLATE, 3},
    // (libtiff 4.5 does not give back what it wrote with the float predictor in big-endian.)
    {"big-endian double rgba tiles zstd", "wb", SAMPLEFORMAT_IEEEFP, 64, ColourModel::Rgba, false, 16,
     COMPRESSION_ZSTD, 1},
    {"double rgb planes in tiles", "w", SAMPLEFORMAT_IEEEFP, 64, ColourModel::Rgb, true, 16, COMPRESSION_LZW, 1},
};

// Sample i of row y as the file stores it, and the float this program holds.
void StoredSample(const StoredCase& c, uint32_t y, uint32_t i, uint8_t* bytes, float& held)
{
    // Scrambles the position into 32 bits, so neighbours differ widely and every run gives the
    // same picture. The arithmetic is unsigned, where overflow wraps and is well defined.
    const uint32_t h = (i * 2654435761u) ^ (y * 40503u) ^ 0x9E3779B9u;
    if (c.format == SAMPLEFORMAT_IEEEFP) {
        // Fractions a float rounds, and the ends of the range: beyond a
        // float's, infinite; below its smallest, zero of the same sign.
        double v = double(int32_t(h % 2000001) - 1000000) / 3.0;
        // A float ends near 3.4e38, so this one becomes infinity.
        if (y == 0 && i == 0)
            v = 1e300;
        // Too small for even the least float, so it becomes zero and keeps its minus sign.
        if (y == 0 && i == 1)
            v = -1e-300;
        // Stored in the machine's own byte order; libtiff swaps the bytes itself when the file is
        // opened in the other one.
        std::memcpy(bytes, &v, 8);
        // The expected value is the double rounded once to the nearest float: -1000000 / 3 is held
        // as -333333.34375, since floats of that size are 1/32 apart.
        held = float(v);
        return;
    }
    if (c.bits == 8) {
        const int8_t v = int8_t(uint8_t(h));
        std::memcpy(bytes, &v, 1);
        // Exact: a float holds every integer of 8 or 16 bits, so only the wider samples are
        // rounded.
        held = v;
    } else if (c.bits == 16) {
        // Folds the upper half of h into the lower, so that the 16 bits kept depend on all 32.
        const int16_t v = int16_t(uint16_t(h ^ (h >> 16)));
        std::memcpy(bytes, &v, 2);
        held = v;
    } else {
        // Every bit busy: beyond 2^24 a float keeps the nearest value it has.
        const int32_t v = int32_t(h);
        std::memcpy(bytes, &v, 4);
        // 16777217, which is 2^24 + 1, would be held as 16777216.
        held = float(v);
    }
}

// Each sample is made once, giving both the bytes for the file and the float expected back. The
// file is written through libtiff in the case's arrangement, and the reader must return the same
// interleaved floats whatever that arrangement was.
TEST(TiffStoredSamples, SignedAndDoubleSamplesAreHeldAsFloatsOfTheSameValues)
{
    gyrelle::test::TempFolder folder;
    for (const StoredCase& c : kStoredCases) {
        SCOPED_TRACE(c.name);
        // Neither side is a multiple of 16: tiles are 3 across and 2 down, the last column with 8
        // pixels of picture and the last row with 5. Strips of 3 rows make 7.
        const uint32_t width = 40, height = 21;
        const int channels = channelCount(c.model);
        const size_t sample = c.bits / 8u;
        Raster expected = Raster::uninitialised(FormOf(width, height, c.model, 32, SampleKind::Float));
        // The file's samples, pixel-interleaved; planes are picked out on writing.
        std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(width * channels * sample));
        // i counts samples and not pixels, so an RGB row has 120 of them.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t i = 0; i < width * uint32_t(channels); ++i) {
                float held = 0;
                StoredSample(c, y, i, &rows[y][i * sample], held);
                // The raster hands out rows as bytes, so the float is copied in by its 4 bytes.
                std::memcpy(expected.row(y) + 4 * i, &held, 4);
            }
        const std::string name = folder / "s.tif";
        ASSERT_TRUE(WriteTiffWithLibtiff(
            name, c.mode,
            [&](TIFF* tif) {
                TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
                TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
                TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
                TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
                TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, c.format);
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
                TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
                TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
                // 1 is what a file without the tag means, and the tag is known to libtiff only
                // once a compression that supports it is set, so it is left out for the
                // uncompressed cases.
                if (c.predictor != 1)
                    TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
                if (hasAlpha(c.model)) {
                    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
                    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
                }
                if (c.tile) {
                    TIFFSetField(tif, TIFFTAG_TILEWIDTH, c.tile);
                    TIFFSetField(tif, TIFFTAG_TILELENGTH, c.tile);
                } else {
                    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
                }
            },
            [&](TIFF* tif) {
                const int planes = c.separate ? channels : 1;
                // Bytes one pixel takes in a strip or tile: a single sample in a plane, all its
                // channels when interleaved.
                const size_t inPiece = c.separate ? sample : sample * size_t(channels);
                // Pixel x of row y's samples in plane p, as a piece holds them.
                auto put = [&](uint8_t* to, uint32_t y, uint32_t x, int p) {
                    // In planes, p picks the channel: for 32-bit grey with alpha, pixel 3 of plane
                    // 1 is sample 3 × 2 + 1 = 7, at byte 28. Interleaved, the copy starts at the
                    // pixel's first channel and takes them all.
                    const uint8_t* from = &rows[y][(size_t(x) * size_t(channels) + size_t(c.separate ? p : 0)) * sample];
                    std::memcpy(to, from, inPiece);
                };
                for (int p = 0; p < planes; ++p) {
                    if (!c.tile) {
                        std::vector<uint8_t> row(width * inPiece);
                        for (uint32_t y = 0; y < height; ++y) {
                            for (uint32_t x = 0; x < width; ++x)
                                put(&row[x * inPiece], y, x, p);
                            // libtiff gathers scanlines into strips by itself, but a compressed
                            // strip can only be written from its top down, so a plane is finished
                            // before the next is begun.
                            if (TIFFWriteScanline(tif, row.data(), y, uint16_t(p)) < 0)
                                return false;
                        }
                        continue;
                    }
                    for (uint32_t ty = 0; ty < height; ty += c.tile)
                        for (uint32_t tx = 0; tx < width; tx += c.tile) {
                            // A new buffer of zeros for each tile, so the part of an edge tile
                            // outside the picture is zero.
                            std::vector<uint8_t> buffer(size_t(TIFFTileSize(tif)), 0);
                            for (uint32_t y = ty; y < std::min(height, ty + c.tile); ++y)
                                for (uint32_t x = tx; x < std::min(width, tx + c.tile); ++x)
                                    put(&buffer[(size_t(y - ty) * c.tile + (x - tx)) * inPiece], y, x, p);
                            // Unlike TIFFWriteEncodedTile, this takes a pixel position and works
                            // out the tile number itself.
                            if (TIFFWriteTile(tif, buffer.data(), tx, ty, 0, uint16_t(p)) < 0)
                                return false;
                        }
                }
                return true;
            }));
        const auto reader = openImage(name);
        // The layout is 32-bit float whatever the file's own width was, 8-bit integers and doubles
        // alike.
        EXPECT_EQ(reader->header().form.layout, (PixelLayout{c.model, 32, SampleKind::Float}));
        const Raster read = reader->read();
        EXPECT_TRUE(SameSamples(expected, read));
        // The two extreme values are samples 0 and 1 of the first row: the first two pixels in
        // grey, the red and green of the first pixel in RGBA.
        if (c.format == SAMPLEFORMAT_IEEEFP && !c.separate && read.width() > 1) {
            float first[2];
            std::memcpy(first, read.row(0), 8);
            EXPECT_EQ(first[0], std::numeric_limits<float>::infinity());
            // -0.0 == 0 is true, so the sign has to be asked for separately.
            EXPECT_TRUE(first[1] == 0 && std::signbit(first[1]));
        }
    }
}

// ---- YCbCr ----

// RGB of a YCbCr sample as TIFF's default coefficients and reference levels define it.
void RgbOfYCbCr(int y, int cb, int cr, int rgb[3])
{
    // Chroma is centred on 128: with both at 128 the three results equal y and the colour is grey.
    const double r = y + 1.402 * (cr - 128);
    const double g = y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128);
    const double b = y + 1.772 * (cb - 128);
    // Results can leave the range of a byte: y = 20 with cr = 80 gives a red of about -47, which
    // is clamped to 0 before rounding.
    const double v[3] = {r, g, b};
    for (int k = 0; k < 3; ++k)
        rgb[k] = int(std::lround(std::clamp(v[k], 0.0, 255.0)));
}

::testing::AssertionResult NearRgb(const Raster& read, uint32_t x, uint32_t y, const int rgb[3], int within)
{
    // Three bytes a pixel, so this is for 8-bit RGB rasters only. A channel off by exactly
    // `within` still passes.
    const uint8_t* p = read.row(y) + 3 * size_t(x);
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(p[k]) - rgb[k]) > within)
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << " "
                                                 << int(p[1]) << " " << int(p[2]) << ", expected " << rgb[0] << " "
                                                 << rgb[1] << " " << rgb[2];
    return ::testing::AssertionSuccess();
}

// Stored plain (no JPEG): libtiff's conversion, in whole blocks of the subsampling.
TEST(TiffYCbCr, StoredPlainIsReadAsEightBitRgb)
{
    gyrelle::test::TempFolder folder;
    struct Case {
        const char* name;
        uint16_t across, down; // subsampling
        uint16_t compression;
        uint32_t tile;
        uint32_t width, height;
    };
    // In the two large cases 300 rows make 75 strips of 4 rows, or 32 × 19 = 608 tiles.
    const Case cases[] = {{"2 × 2 in strips", 2, 2, COMPRESSION_NONE, 0, 32, 20},
                          {"1 × 1 lzw in strips", 1, 1, COMPRESSION_LZW, 0, 32, 20},
                          {"2 × 1 in tiles", 2, 1, COMPRESSION_ADOBE_DEFLATE, 16, 32, 20},
                          // Converted a band of strips or tiles at a time: several bands.
                          {"2 × 2 in many strips", 2, 2, COMPRESSION_NONE, 0, 512, 300},
                          {"2 × 2 in many tiles", 2, 2, COMPRESSION_LZW, 16, 512, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t width = c.width, height = c.height;
        // Luma varies per pixel, chroma per block.
        auto luma = [](uint32_t x, uint32_t y) { return int((x * 7 + y * 13) % 200 + 20); };
        // The integer division gives all pixels of a block the same chroma, from 80 to 175, so the
        // value written for a block can be recomputed from any pixel in it.
        auto cb = [&](uint32_t x, uint32_t y) { return int(((x / c.across) * 29 + (y / c.down) * 5) % 96 + 80); };
        auto cr = [&](uint32_t x, uint32_t y) { return int(((x / c.across) * 11 + (y / c.down) * 17) % 96 + 80); };
        // One data unit: the block's lumas row by row, then Cb and Cr.
        auto unit = [&](uint32_t bx, uint32_t by, std::vector<uint8_t>& out) {
            // A 2 × 2 unit is 4 lumas, Cb and Cr: 6 bytes for 4 pixels. A 2 × 1 unit takes 4 bytes
            // and a 1 × 1 unit 3.
            for (uint32_t dy = 0; dy < c.down; ++dy)
                for (uint32_t dx = 0; dx < c.across; ++dx)
                    out.push_back(uint8_t(luma(bx + dx, by + dy)));
            out.push_back(uint8_t(cb(bx, by)));
            out.push_back(uint8_t(cr(bx, by)));
        };
        const std::string name = folder / "y.tif";
        ASSERT_TRUE(WriteTiffWithLibtiff(
            name, "w",
            [&](TIFF* tif) {
                TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
                TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
                TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
                TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
                TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
                TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
                TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, c.across, c.down);
                if (c.tile) {
                    TIFFSetField(tif, TIFFTAG_TILEWIDTH, c.tile);
                    TIFFSetField(tif, TIFFTAG_TILELENGTH, c.tile);
                } else {
                    // A multiple of each case's vertical subsampling, so no block is split between
                    // two strips.
                    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
                }
            },
            [&](TIFF* tif) {
                if (!c.tile) {
                    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
                        std::vector<uint8_t> strip;
                        // Strip s begins at row 4s. The heights are multiples of 4 and the widths
                        // even, so the blocks fill each strip exactly; 32 pixels across at 2 × 2
                        // make 16 units a row of blocks, 192 bytes a strip.
                        for (uint32_t by = s * 4; by < std::min(height, s * 4 + 4); by += c.down)
                            for (uint32_t bx = 0; bx < width; bx += c.across)
                                unit(bx, by, strip);
                        if (TIFFWriteEncodedStrip(tif, s, strip.data(), tmsize_t(strip.size())) < 0)
                            return false;
                    }
                    return true;
                }
                // Edge tiles are whole tiles; what passes the picture is never shown.
                for (uint32_t ty = 0; ty < height; ty += c.tile)
                    for (uint32_t tx = 0; tx < width; tx += c.tile) {
                        // The same formulas go on past the picture: at a height of 20 the second
                        // row of tiles covers rows 16 to 31, of which 16 to 19 are seen.
                        std::vector<uint8_t> data;
                        for (uint32_t by = ty; by < ty + c.tile; by += c.down)
                            for (uint32_t bx = tx; bx < tx + c.tile; bx += c.across)
                                unit(bx, by, data);
                        if (TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), data.data(),
                                                 tmsize_t(data.size()))
                            < 0)
                            return false;
                    }
                return true;
            }));
        const auto reader = openImage(name);
        // The header already promises RGB: the conversion is part of what the reader announces,
        // before any pixel is read.
        EXPECT_EQ(reader->header().form.layout, (PixelLayout{ColourModel::Rgb, 8, SampleKind::Unsigned}));
        const Raster read = reader->read();
        ASSERT_EQ(read.width(), width);
        ASSERT_EQ(read.height(), height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                int rgb[3];
                // Each pixel is expected to take its own block's chroma unchanged, so a reader
                // that smoothed chroma between blocks would not match.
                RgbOfYCbCr(luma(x, y), cb(x, y), cr(x, y), rgb);
                // Two levels leave room for rounding in the conversion. The assertion stops at the
                // first wrong pixel rather than reporting thousands.
                ASSERT_TRUE(NearRgb(read, x, y, rgb, 2));
            }
    }
}

// Blocks of 16 × 16 of one colour each, which JPEG keeps to a few levels.
void BlockColour(uint32_t x, uint32_t y, int rgb[3])
{
    // Numbers the block, then spreads the number into colours from 30 to 229, clear of the ends
    // where clamping would begin. At (20, 5) the number is 3 and the colour 189, 121, 123. The
    // nine blocks of a 48 × 40 picture get nine different numbers.
    const uint32_t b = (x / 16) * 3 + (y / 16) * 7;
    rgb[0] = int(b * 53 % 200 + 30);
    rgb[1] = int(b * 97 % 200 + 30);
    rgb[2] = int(b * 31 % 200 + 30);
}

// A baseline JPEG of the blocks, YCbCr subsampled 2 × 2 as libjpeg makes it.
std::vector<uint8_t> BlockJpeg(uint32_t width, uint32_t height)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler must be in place before the compressor is created, which may already
    // report through it. This standard one ends the process on a fatal error, so no failure has to
    // be handled below.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer, libjpeg allocates the buffer and enlarges it as needed; `out`
    // and `size` are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Chooses YCbCr and its subsampling from in_color_space, which therefore has to be set first.
    // The quality comes after, since the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(width * 3);
    // jpeg_write_scanlines advances next_scanline, which makes it both the loop's counter and the
    // row to draw.
    while (cinfo.next_scanline < height) {
        for (uint32_t x = 0; x < width; ++x) {
            int rgb[3];
            BlockColour(x, cinfo.next_scanline, rgb);
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] = uint8_t(rgb[k]);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    // The buffer came from malloc and is not released with the compressor, so it is freed here
    // once copied.
    std::free(out);
    return bytes;
}

// An old-style JPEG TIFF as scanners and cameras wrote them: one strip that
// is a whole JPEG file, which JPEGInterchangeFormat points at too.
std::vector<uint8_t> OldStyleJpegTiff(uint32_t width, uint32_t height)
{
    const std::vector<uint8_t> jpeg = BlockJpeg(width, height);
    // A little-endian header. Its last 4 bytes, the directory's position, stay 0 until that is
    // known. The JPEG follows at once, which is why the entries below give its offset as 8.
    std::vector<uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
    f.insert(f.end(), jpeg.begin(), jpeg.end());
    // TIFF wants directories and values at even offsets, and a JPEG may have an odd length.
    if (f.size() % 2)
        f.push_back(0);
    const uint32_t bits = uint32_t(f.size());
    // Three SHORTs take 6 bytes and do not fit an entry's 4, so they stand outside the directory
    // and the entry holds their offset.
    f.insert(f.end(), {8, 0, 8, 0, 8, 0});
    const uint32_t directory = uint32_t(f.size());
    Put(f, 4, 4, directory);
    struct Entry {
        uint16_t tag, type;
        // `value` is the value itself when it fits in 4 bytes, otherwise the offset of the list.
        uint32_t count, value;
    };
    // Kept in ascending order of tag, as TIFF requires. The subsampling's two SHORTs do fit one
    // entry: the first 2 goes in the low half and the second in the high half, stored as 2, 0, 2,
    // 0.
    const Entry entries[] = {
        {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width},
        {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height},
        {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 3, bits},
        {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_OJPEG},
        {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_YCBCR},
        {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, 8},
        {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 3},
        {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, height},
        {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, uint32_t(jpeg.size())},
        {TIFFTAG_JPEGIFOFFSET, TIFF_LONG, 1, 8},
        {TIFFTAG_JPEGIFBYTECOUNT, TIFF_LONG, 1, uint32_t(jpeg.size())},
        {TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, 2, 2 | (2u << 16)},
    };
    // A count of 2 bytes, 12 entries of 12 and 4 bytes for the next directory: 150 in all. Those
    // last 4 stay 0, meaning there is no other directory.
    f.resize(f.size() + 2 + 12 * std::size(entries) + 4, 0);
    Put(f, directory, 2, uint32_t(std::size(entries)));
    for (size_t e = 0; e < std::size(entries); ++e) {
        const size_t at = directory + 2 + 12 * e;
        Put(f, at, 2, entries[e].tag);
        Put(f, at + 2, 2, entries[e].type);
        Put(f, at + 4, 4, entries[e].count);
        // A single SHORT fills the first 2 bytes of the field and leaves the others 0; LONGs,
        // pairs and offsets take all 4.
        Put(f, at + 8, entries[e].type == TIFF_SHORT && entries[e].count == 1 ? 2 : 4, entries[e].value);
    }
    return f;
}

TEST(TiffYCbCr, NewAndOldStyleJpegAreReadAsEightBitRgb)
{
    gyrelle::test::TempFolder folder;
    // Three blocks across and two and a half down, so the last strip has 8 rows and the last row
    // of tiles runs 8 rows past the picture.
    const uint32_t width = 48, height = 40;
    struct Case {
        const char* name;
        uint32_t tile; // 0: strips of 16 rows
        bool oldStyle;
    };
    const Case cases[] = {{"new-style in strips", 0, false}, {"new-style in tiles", 16, false},
                          {"old-style", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = folder / "j.tif";
        // libtiff reads old-style JPEG but does not write it, so that file is put together by
        // hand.
        if (c.oldStyle) {
            const std::vector<uint8_t> bytes = OldStyleJpegTiff(width, height);
            FILE* f = std::fopen(name.c_str(), "wb");
            ASSERT_TRUE(f);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            // Closed before the reader opens the file, so that the buffered bytes are on disk.
            std::fclose(f);
        } else {
            ASSERT_TRUE(WriteTiffWithLibtiff(
                name, "w",
                [&](TIFF* tif) {
                    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
                    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
                    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
                    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
                    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
                    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
                    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
                    // Lets the callback below hand over RGB, which libtiff turns into the YCbCr
                    // the file stores. This setting and the quality belong to the JPEG codec, so
                    // they can be set only after the compression.
                    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
                    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
                    if (c.tile) {
                        TIFFSetField(tif, TIFFTAG_TILEWIDTH, c.tile);
                        TIFFSetField(tif, TIFFTAG_TILELENGTH, c.tile);
                    } else {
                        // With chroma halved vertically JPEG works in units of 16 rows, so strips
                        // must be a multiple of that.
                        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
                    }
                },
                [&](TIFF* tif) {
                    auto fill = [&](uint8_t* to, uint32_t x, uint32_t y) {
                        int rgb[3];
                        BlockColour(x, y, rgb);
                        for (int k = 0; k < 3; ++k)
                            to[k] = uint8_t(rgb[k]);
                    };
                    if (!c.tile) {
                        std::vector<uint8_t> row(width * 3);
                        for (uint32_t y = 0; y < height; ++y) {
                            for (uint32_t x = 0; x < width; ++x)
                                fill(&row[3 * x], x, y);
                            if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
                                return false;
                        }
                        return true;
                    }
                    for (uint32_t ty = 0; ty < height; ty += c.tile)
                        for (uint32_t tx = 0; tx < width; tx += c.tile) {
                            // Filled to its full size, beyond the picture too: rows 40 to 47
                            // continue the blocks begun at row 32, so the edge tiles hold flat
                            // colour and nothing blurs into the rows that are seen.
                            std::vector<uint8_t> buffer(size_t(TIFFTileSize(tif)), 0);
                            for (uint32_t y = 0; y < c.tile; ++y)
                                for (uint32_t x = 0; x < c.tile; ++x)
                                    fill(&buffer[(size_t(y) * c.tile + x) * 3], tx + x, ty + y);
                            if (TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0) < 0)
                                return false;
                        }
                    return true;
                }));
        }
        const auto reader = openImage(name);
        EXPECT_EQ(reader->header().form.layout, (PixelLayout{ColourModel::Rgb, 8, SampleKind::Unsigned}));
        // Both styles are reported as the same compression, though their tags in the file differ.
        EXPECT_EQ(reader->header().compression, TiffCompression::Jpeg);
        const Raster read = reader->read();
        ASSERT_EQ(read.width(), width);
        ASSERT_EQ(read.height(), height);
        // Inside each block, away from the edges JPEG blurs.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // Keeps columns and rows 4 to 11 of each block, its middle 8 × 8; in the half
                // blocks at the bottom, rows 36 to 39.
                if (x % 16 < 4 || x % 16 > 11 || y % 16 < 4 || y % 16 > 11)
                    continue;
                int rgb[3];
                BlockColour(x, y, rgb);
                // Wider than the 2 levels allowed for plain storage, because JPEG's quantisation
                // adds to the rounding.
                EXPECT_TRUE(NearRgb(read, x, y, rgb, 6));
            }
    }
}

} // namespace
} // namespace gyrelle::imagefiles::testing
