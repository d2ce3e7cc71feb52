// Files made by libpng and libtiff in the forms people have (interlaced,
// tiled, predicted, BigTIFF, float), read sample for sample against the array
// they were made from.
#include "LibraryFixtures.h"
#include "RasterSamples.h"
#include "imagefiles/ImageReader.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace gyrelle::imagefiles::testing {
namespace {

// Interlacing spreads each row over several passes, so the reader must put the pixels back in
// place before the rows can match.
TEST(ReadFixture, InterlacedSixteenBitPng)
{
    gyrelle::test::TempFolder folder;
    const Raster expected = PatternRaster(FormOf(23, 9, ColourModel::Rgba, 16));
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < 9; ++y) {
        std::vector<uint8_t> row(23 * 8);
        // Takes each sample as a number and stores its high byte first, as PNG asks, whatever the
        // byte order of the machine. A row is 23 pixels of 4 samples, 2 bytes each.
        for (size_t i = 0; i < 23 * 4; ++i) {
            uint16_t v;
            std::memcpy(&v, expected.row(y) + 2 * i, 2);
            row[2 * i] = uint8_t(v >> 8);
            row[2 * i + 1] = uint8_t(v);
        }
        rows.push_back(row);
    }
    ASSERT_TRUE(WritePngWithLibpng(folder / "i.png", 23, 9, 16, PNG_COLOR_TYPE_RGBA, true, rows));
    EXPECT_TRUE(SameSamples(expected, readImage(folder / "i.png")));
}

// A raster's rows as a PNG holds them: 16-bit samples big-endian.
std::vector<std::vector<uint8_t>> PngRows(const Raster& raster)
{
    // Swapping each pair of bytes turns little-endian samples into PNG's order. Samples of 8 bits
    // pass unchanged. Narrower ones would stay one to a byte, not packed, so callers use this for
    // 8 and 16 bits only.
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < raster.height(); ++y) {
        std::vector<uint8_t> row(raster.row(y), raster.row(y) + raster.stride());
        if (raster.layout().bitsPerSample == 16)
            for (size_t i = 0; i + 1 < row.size(); i += 2)
                std::swap(row[i], row[i + 1]);
        rows.push_back(row);
    }
    return rows;
}

// Each of the five row filters alone, over many small IDAT chunks, at one
// and several bytes a pixel (the filters look back by a whole pixel).
TEST(ReadFixture, PngOfEachRowFilter)
{
    gyrelle::test::TempFolder folder;
    struct Form {
        ColourModel model;
        int bits;
        int colourType;
    };
    // Pixels of 1, 3, 4 and 8 bytes, which is the distance the Sub, Average and Paeth filters look
    // back.
    const Form forms[] = {{ColourModel::Grey, 8, PNG_COLOR_TYPE_GRAY},
                          {ColourModel::Rgb, 8, PNG_COLOR_TYPE_RGB},
                          {ColourModel::GreyAlpha, 16, PNG_COLOR_TYPE_GRAY_ALPHA},
                          {ColourModel::Rgba, 16, PNG_COLOR_TYPE_RGBA}};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    for (const Form& f : forms)
        for (const int filter : filters) {
            // The filter's number is also the seed, so the five files of a form hold different
            // pictures, and a file left from the filter before could not pass for the new one.
            const Raster expected = PatternRaster(FormOf(37, 13, f.model, f.bits), uint32_t(filter));
            char leaf[16];
            std::snprintf(leaf, sizeof leaf, "f%d.png", filter); // GCC 12 misreads the string sum as overlapping
            const std::string name = folder / leaf;
            ASSERT_TRUE(WritePngWithLibpng(name, 37, 13, f.bits, f.colourType, false, PngRows(expected), {}, {}, filter));
            EXPECT_TRUE(SameSamples(expected, readImage(name)))
                << describeLayout(expected.layout()) << ", filter " << filter;
        }
}

// Checks the header and the pixels separately: the layout keeps the file's depth of 2 bits, while
// read() gives one index to a byte.
TEST(ReadFixture, TwoBitPalettePngWithTransparency)
{
    gyrelle::test::TempFolder folder;
    const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {0, 128, 255}, {9, 8, 7}};
    // Shorter than the palette on purpose. PNG lets the transparency list stop early, and the
    // entries after it are opaque, which is why entry 2 is expected with alpha 65535.
    const std::vector<uint8_t> alphas = {0, 128};
    // Pixels 0 1 2 3 2 1 0 (7 of them): 2 bits each, packed high first.
    const std::vector<std::vector<uint8_t>> rows = {{0b00011011, 0b10010000}, {0b11111111, 0b00000000}};
    ASSERT_TRUE(WritePngWithLibpng(folder / "p.png", 7, 2, 2, PNG_COLOR_TYPE_PALETTE, false, rows, palette, alphas));
    const auto reader = openImage(folder / "p.png");
    const RasterForm& form = reader->header().form;
    EXPECT_EQ(form.layout, (PixelLayout{ColourModel::Palette, 2, SampleKind::Unsigned}));
    ASSERT_EQ(form.palette.size(), 4u);
    EXPECT_EQ(form.palette[0], (PaletteEntry{0, 0, 0, 0}));
    // Eight-bit values widen by 257, so 255 becomes 65535 and 128 becomes 32896.
    EXPECT_EQ(form.palette[1], (PaletteEntry{65535, 0, 0, 128 * 257}));
    EXPECT_EQ(form.palette[2], (PaletteEntry{0, 128 * 257, 65535, 65535}));
    const Raster r = reader->read();
    // Seven pixels of 2 bits fill 14 of the 16 bits in a row; the last two are padding and must
    // not turn into an eighth pixel. The second row, 11111111 00000000, gives four 3s and three
    // 0s.
    const uint8_t row0[7] = {0, 1, 2, 3, 2, 1, 0}, row1[7] = {3, 3, 3, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r.row(0), row0, 7), 0);
    EXPECT_EQ(std::memcmp(r.row(1), row1, 7), 0);
}

// One file to make with libtiff and what the reader should report about it. The compression is
// given twice, as libtiff's constant for writing and as the reader's own value for checking.
struct TiffCase {
    const char* name;
    const char* mode; // "w" classic, "w8" BigTIFF
    ColourModel model;
    int bits;
    SampleKind kind;
    uint16_t compression;
    // TIFF's own numbers: 1 is no prediction, 2 the difference from the sample to the left, 3 the
    // floating-point predictor.
    uint16_t predictor;
    // TIFF wants tile sides that are multiples of 16, and the same value serves as width and
    // height.
    uint32_t tile;          // 0: strips of 3 rows
    TiffCompression scheme; // as the header reports it
};

const TiffCase kTiffCases[] = {
    {"tiled rgb8 lzw", "w", ColourModel::Rgb, 8, SampleKind::Unsigned, COMPRESSION_LZW, 1, 16, TiffCompression::Lzw},
    {"tiled rgba16 deflate predictor", "w", ColourModel::Rgba, 16, SampleKind::Unsigned, COMPRESSION_ADOBE_DEFLATE, 2,
     16, TiffCompression::Deflate},
    {"bigtiff grey16 strips deflate predictor", "w8", ColourModel::Grey, 16, SampleKind::Unsigned,
     COMPRESSION_ADOBE_DEFLATE, 2, 0, TiffCompression::Deflate},
    {"bigtiff tiled float zstd", "w8", ColourModel::Rgb, 32, SampleKind::Float, COMPRESSION_ZSTD, 3, 32,
     TiffCompression::Zstd},
    {"grey alpha 8 packbits", "w", ColourModel::GreyAlpha, 8, SampleKind::Unsigned, COMPRESSION_PACKBITS, 1, 0,
     TiffCompression::PackBits},
    {"4-bit palette tiled none", "w", ColourModel::Palette, 4, SampleKind::Unsigned, COMPRESSION_NONE, 1, 16,
     TiffCompression::None},
};

// Each case sets the tags in the first callback and writes the pixels in the second, both from the
// same expected raster. The file is then read back through openImage, so libtiff's writing is the
// reference for this reader.
TEST(ReadFixture, TiffTilesStripsPredictorsAndBigTiff)
{
    gyrelle::test::TempFolder folder;
    for (const TiffCase& c : kTiffCases) {
        SCOPED_TRACE(c.name);
        // 40 × 21: edge tiles stick out on both sides; the last strip is short.
        RasterForm form = FormOf(40, 21, c.model, c.bits, c.kind);
        // The colour map written below carries red, green and blue only, so the palette expected
        // back is opaque. This must happen before PatternRaster takes the form, since SameSamples
        // compares palettes too.
        for (PaletteEntry& e : form.palette)
            e.alpha = 0xFFFF;
        const Raster expected = PatternRaster(form);
        const uint16_t spp = uint16_t(channelCount(c.model));
        // Every case writes over the same file. The reader of the previous case is gone by then,
        // as it lives only to the end of the loop body.
        const std::string name = folder / "f.tif";
        ASSERT_TRUE(WriteTiffWithLibtiff(
            name, c.mode,
            [&](TIFF* tif) {
                TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 40);
                TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 21);
                TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
                TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(c.bits));
                TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                             uint16_t(c.kind == SampleKind::Float ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
                TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
                TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
                // Must follow the compression tag: libtiff knows the predictor tag only once a
                // codec that has one is chosen. For PackBits and no compression the tag does not
                // exist, and their cases use 1.
                if (c.predictor != 1)
                    TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
                const bool colour = c.model == ColourModel::Rgb || c.model == ColourModel::Rgba;
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                             c.model == ColourModel::Palette ? PHOTOMETRIC_PALETTE
                             : colour                        ? PHOTOMETRIC_RGB
                                                             : PHOTOMETRIC_MINISBLACK);
                if (hasAlpha(c.model)) {
                    // Declares the colours as already multiplied by alpha. The comparison is still
                    // exact, so the test expects the reader to hand the samples over as stored,
                    // without dividing by alpha.
                    const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
                    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
                }
                if (c.model == ColourModel::Palette) {
                    // libtiff takes the colour map as three separate arrays of 2^bits values, 16
                    // each at 4 bits, which is the number of entries FormOf makes. It copies them,
                    // so they may go out of scope here.
                    std::vector<uint16_t> r, g, b;
                    for (const PaletteEntry& e : form.palette) {
                        r.push_back(e.red);
                        g.push_back(e.green);
                        b.push_back(e.blue);
                    }
                    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
                }
                if (c.tile) {
                    TIFFSetField(tif, TIFFTAG_TILEWIDTH, c.tile);
                    TIFFSetField(tif, TIFFTAG_TILELENGTH, c.tile);
                } else {
                    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
                }
            },
            [&](TIFF* tif) {
                const size_t pixel = size_t(form.layout.bytesPerPixel());
                if (!c.tile) {
                    for (uint32_t y = 0; y < 21; ++y) {
                        // Works on a copy, because libtiff's predictor takes differences in place
                        // in the scanline it is given, and the expected raster has to stay intact
                        // for the comparison.
                        std::vector<uint8_t> row(expected.row(y), expected.row(y) + expected.stride());
                        if (c.bits < 8) { // pack, high bits first
                            std::vector<uint8_t> packed((40 * size_t(c.bits) + 7) / 8);
                            for (size_t i = 0; i < 40; ++i)
                                packed[i * size_t(c.bits) / 8] |= uint8_t(row[i] << (8 - c.bits - int(i * size_t(c.bits) % 8)));
                            row = packed;
                        }
                        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
                            return false;
                    }
                    return true;
                }
                const uint32_t t = c.tile;
                // Tiles of 16 make three columns and two rows of tiles, tiles of 32 two columns
                // and one row. Only the start of a tile has to lie inside the picture.
                for (uint32_t ty = 0; ty < 21; ty += t)
                    for (uint32_t tx = 0; tx < 40; tx += t) {
                        // libtiff expects a whole tile even at the edge, so the part outside the
                        // picture stays zero. Packing relies on the zeros as well, since it sets
                        // bits with |=.
                        std::vector<uint8_t> buffer(size_t(TIFFTileSize(tif)), 0);
                        // Clips the copy to the picture: the 16-wide tile at column 32 takes only
                        // columns 32 to 39, and the one at row 16 only rows 16 to 20. Offsets in
                        // the buffer still count full tile rows of t pixels.
                        for (uint32_t y = ty; y < std::min(21u, ty + t); ++y)
                            for (uint32_t x = tx; x < std::min(40u, tx + t); ++x) {
                                if (c.bits < 8) {
                                    // Bit position inside the tile. At 4 bits in a tile of 16, row
                                    // 1, column 5 is pixel 21 and bit 84: byte 10, shifted by 0,
                                    // so the low half. Tile rows end on a byte, as 16 * 4 bits are
                                    // 8 bytes.
                                    const size_t bit = (size_t(y - ty) * t + (x - tx)) * size_t(c.bits);
                                    buffer[bit / 8] |= uint8_t(expected.row(y)[x] << (8 - c.bits - int(bit % 8)));
                                } else {
                                    std::memcpy(buffer.data() + (size_t(y - ty) * t + (x - tx)) * pixel,
                                                expected.row(y) + size_t(x) * pixel, pixel);
                                }
                            }
                        if (TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0) < 0)
                            return false;
                    }
                return true;
            }));
        const auto reader = openImage(name);
        // Makes a string of the mode to compare its text; comparing the two pointers would prove
        // nothing.
        EXPECT_EQ(reader->header().bigTiff, std::string(c.mode) == "w8");
        EXPECT_EQ(reader->header().tiled, c.tile != 0);
        EXPECT_EQ(reader->header().compression, c.scheme);
        EXPECT_TRUE(SameSamples(expected, reader->read()));
    }
}

TEST(ReadFixture, TiffColourPlanesOneAfterTheOther)
{
    // RGB 16-bit in strips and RGBA float in tiles, each sample of a pixel in
    // its own plane: read back interleaved.
    gyrelle::test::TempFolder folder;
    for (bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiles" : "strips");
        // The two passes differ in sample size as well as in storage: 2-byte samples in 6-byte
        // pixels for strips, 4-byte samples in 16-byte pixels for tiles.
        const ColourModel model = tiled ? ColourModel::Rgba : ColourModel::Rgb;
        const int bits = tiled ? 32 : 16;
        const SampleKind kind = tiled ? SampleKind::Float : SampleKind::Unsigned;
        const Raster expected = PatternRaster(FormOf(40, 21, model, bits, kind), 9);
        const uint16_t spp = uint16_t(channelCount(model));
        const size_t sample = size_t(bits / 8);
        const size_t pixel = sample * spp;
        const std::string name = folder / "planes.tif";
        ASSERT_TRUE(WriteTiffWithLibtiff(
            name, "w",
            [&](TIFF* tif) {
                TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 40);
                TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 21);
                TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
                TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
                TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(tiled ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
                TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
                TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
                if (tiled) {
                    // Alpha is declared as independent of the colours here, unlike the associated
                    // alpha of the interleaved files above.
                    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
                    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
                    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
                    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
                } else {
                    // 21 rows in strips of 4 leave a last strip of a single row in each plane.
                    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
                }
            },
            [&](TIFF* tif) {
                // One plane is finished before the next begins. The plane's number goes to libtiff
                // as the last argument of each write, and without it every plane would land on the
                // first.
                for (uint16_t p = 0; p < spp; ++p) {
                    if (!tiled) {
                        for (uint32_t y = 0; y < 21; ++y) {
                            std::vector<uint8_t> row(40 * sample);
                            // Picks sample p out of each interleaved pixel: in the RGB strips,
                            // green of pixel 2 is at byte 2 * 6 + 1 * 2 = 14.
                            for (size_t x = 0; x < 40; ++x)
                                std::memcpy(&row[x * sample], expected.row(y) + x * pixel + p * sample, sample);
                            if (TIFFWriteScanline(tif, row.data(), y, p) < 0)
                                return false;
                        }
                        continue;
                    }
                    for (uint32_t ty = 0; ty < 21; ty += 16)
                        for (uint32_t tx = 0; tx < 40; tx += 16) {
                            // With separate planes a tile holds one sample a pixel, so its size is
                            // 16 * 16 * 4 = 1024 bytes, not four times that. Offsets below
                            // therefore step by the sample, while those in the expected row step
                            // by the pixel.
                            std::vector<uint8_t> buffer(size_t(TIFFTileSize(tif)), 0);
                            for (uint32_t y = ty; y < std::min(21u, ty + 16); ++y)
                                for (uint32_t x = tx; x < std::min(40u, tx + 16); ++x)
                                    std::memcpy(&buffer[(size_t(y - ty) * 16 + (x - tx)) * sample],
                                                expected.row(y) + x * pixel + p * sample, sample);
                            if (TIFFWriteTile(tif, buffer.data(), tx, ty, 0, p) < 0)
                                return false;
                        }
                }
                return true;
            }));
        EXPECT_TRUE(SameSamples(expected, readImage(name)));
    }
}

} // namespace
} // namespace gyrelle::imagefiles::testing
