// The two ways of reading a picture in parts, for a texture larger than
// memory, give what read() gives: rows handed over a band at a time, and a
// tiled TIFF's tiles one by one (edge tiles included, colour planes
// interleaved).
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "LibraryFixtures.h"
#include "RasterSamples.h"
#include "../platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace gyrelle::imagefiles {
namespace {

using testing::FormOf;
using testing::WriteTiffWithLibtiff;
using testing::PatternRaster;

// Every row readRows hands over, gathered into one raster.
Raster rowsOf(ImageReader& reader)
{
    const RasterForm& form = reader.header().form;
    Raster out = Raster::uninitialised(form);
    // The row the next band must start at; a gap, an overlap or a band out of order makes y0
    // differ from it.
    uint32_t next = 0;
    int bands = 0;
    reader.readRows([&](const uint8_t* rows, size_t stride, uint32_t y0, uint32_t count) {
        EXPECT_EQ(y0, next) << "rows in order, each once";
        // Copied row by row, since the stride handed over need not equal the bytes of a row.
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(out.row(y0 + i), rows + size_t(i) * stride, form.rowBytes());
        next = y0 + count;
        ++bands;
    });
    // Holds only if the last band ended at the bottom row, so a reader that stops early is caught
    // here.
    EXPECT_EQ(next, form.height);
    EXPECT_GT(bands, 0);
    // A band holds a few megabytes at most (16 MiB of TIFF strips).
    EXPECT_GE(bands, int(form.pixelBytes() / (size_t(17) << 20))) << "rows handed over in bands";
    EXPECT_LE(bands, int(form.height));
    return out;
}

// Two readings of one file are compared, not a reading with the pattern written, so the lossy JPEG
// cases can be held to the same equality as the rest.
TEST(ReadingInParts, RowsComeAsReadGivesThem)
{
    struct Case {
        const char* name;
        RasterForm form;
        WriteSettings settings;
    };
    WriteSettings zstd;
    zstd.tiffCompression = TiffCompression::Zstd;
    // Odd widths at low depths leave the last byte of a row partly used: 77 pixels of 2 bits are
    // 154 bits, or 19 bytes and a quarter; 45 pixels of 4 bits are 22 bytes and a half.
    const Case cases[] = {
        {"rgb.png", FormOf(301, 97, ColourModel::Rgb, 8), {}},
        {"grey2.png", FormOf(77, 40, ColourModel::Grey, 2), {}},
        {"deep.png", FormOf(90, 3000, ColourModel::Rgba, 16), {}},
        {"palette.png", FormOf(33, 17, ColourModel::Palette, 4), {}},
        {"grey.jpg", FormOf(250, 123, ColourModel::Grey, 8), {}},
        {"rgb.jpg", FormOf(97, 4000, ColourModel::Rgb, 8), {}},
        {"deep.tif", FormOf(120, 70, ColourModel::Rgba, 16), {}},
        {"float.tif", FormOf(64, 33, ColourModel::Rgb, 32, SampleKind::Float), zstd},
        {"grey4.tif", FormOf(45, 29, ColourModel::Grey, 4), {}},
        // Several bands each.
        {"bands.png", FormOf(2000, 1500, ColourModel::Rgb, 8), {}},
        {"bands.jpg", FormOf(2000, 1500, ColourModel::Rgb, 8), {}},
        {"bands.tif", FormOf(1000, 9000, ColourModel::Grey, 16), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder folder;
        writeImageFile(folder / c.name, PatternRaster(c.form, 4), c.settings);
        const Raster whole = readImage(folder / c.name);
        const std::unique_ptr<ImageReader> reader = openImage(folder / c.name);
        EXPECT_TRUE(testing::SameSamples(whole, rowsOf(*reader)));
        EXPECT_EQ(reader->tiles(), nullptr) << "a picture in strips has no tiles";
    }
}

// A tiled TIFF of `form`'s pattern through libtiff, in planes or not.
void writeTiled(const std::string& name, const Raster& r, uint32_t tile, bool separate)
{
    const RasterForm& form = r.form();
    const int channels = form.layout.channels();
    const size_t sample = size_t(form.layout.bytesPerSample());
    // The first callback sets the tags, the second writes the pixels. The assertion needs a
    // function returning void, and when it fails it leaves this helper only, not the test that
    // called it.
    ASSERT_TRUE(WriteTiffWithLibtiff(
        name, "w8",
        [&](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, form.width);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, form.height);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, form.layout.bitsPerSample);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                         form.layout.kind == SampleKind::Float ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            // RGB accounts for three samples and grey for one; a sample beyond those has to be
            // declared, here as alpha not multiplied into the colours.
            if (channels == 2 || channels == 4) {
                const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
                TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
            }
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        },
        [&](TIFF* tif) {
            // TIFFTileSize works from the tags, so they must be set by now. The one buffer serves
            // every tile without being cleared: the part of an edge tile outside the picture can
            // hold samples of an earlier tile, which would show up if a reader let them through.
            std::vector<uint8_t> data(size_t(TIFFTileSize(tif)), 0);
            const int planes = separate ? channels : 1;
            // Bytes copied per pixel of a tile: one sample when each plane has its own tiles, the
            // whole pixel otherwise. 16-bit RGBA in planes makes 4 passes with a step of 2; 8-bit
            // RGB makes one pass with a step of 3.
            const size_t step = separate ? sample : sample * size_t(channels);
            for (int p = 0; p < planes; ++p)
                for (uint32_t y0 = 0; y0 < form.height; y0 += tile)
                    for (uint32_t x0 = 0; x0 < form.width; x0 += tile) {
                        // Stops at the picture's edge: at 70 × 37 with tiles of 16, the fifth tile
                        // across has 6 columns of picture and the third down has 5 rows.
                        for (uint32_t y = 0; y < tile && y0 + y < form.height; ++y)
                            for (uint32_t x = 0; x < tile && x0 + x < form.width; ++x)
                                std::memcpy(data.data() + (size_t(y) * tile + x) * step,
                                            r.row(y0 + y) + size_t(x0 + x) * sample * size_t(channels)
                                                + (separate ? size_t(p) * sample : 0),
                                            step);
                        // Tiles are numbered plane after plane, so p is part of the number. Edge
                        // tiles too are written at full size.
                        if (TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, uint16_t(p)), data.data(),
                                                 tmsize_t(data.size()))
                            < 0)
                            return false;
                    }
            return true;
        }));
}

TEST(ReadingInParts, TilesComeAsReadGivesThem)
{
    struct Case {
        const char* what;
        RasterForm form;
        uint32_t tile;
        bool separate;
    };
    const Case cases[] = {
        {"8-bit RGB, edge tiles cut both ways", FormOf(70, 37, ColourModel::Rgb, 8), 16, false},
        {"16-bit RGBA in planes", FormOf(50, 50, ColourModel::Rgba, 16), 32, true},
        {"float grey, one tile", FormOf(20, 9, ColourModel::Grey, 32, SampleKind::Float), 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempFolder folder;
        const Raster pattern = PatternRaster(c.form, 8);
        writeTiled(folder / "t.tif", pattern, c.tile, c.separate);
        const Raster whole = readImage(folder / "t.tif");
        // Shows that the file really holds the pattern; without it the test would only prove that
        // two readings agree with each other.
        ASSERT_TRUE(testing::SameSamples(pattern, whole));

        const std::unique_ptr<ImageReader> reader = openImage(folder / "t.tif");
        const std::unique_ptr<TileReader> tiles = reader->tiles();
        ASSERT_NE(tiles, nullptr);
        EXPECT_EQ(tiles->tileWidth(), c.tile);
        EXPECT_EQ(tiles->tileHeight(), c.tile);
        const size_t pixel = size_t(c.form.layout.bytesPerPixel());
        // 16 pixels of 3 bytes give 53, not 48, so a reader that packs its rows without regard to
        // the stride puts them in the wrong place.
        const size_t stride = size_t(c.tile) * pixel + 5; // any stride
        std::vector<uint8_t> tile(stride * c.tile);
        Raster assembled = Raster::uninitialised(c.form);
        // Backwards and on two workers: no order is assumed.
        for (uint32_t r = tiles->tilesDown(); r-- > 0;)
            for (uint32_t t = tiles->tilesAcross(); t-- > 0;) {
                // The last argument alternates between workers 0 and 1, though the calls are made
                // one after another from this thread.
                tiles->readTile(t, r, tile.data(), stride, (r + t) % 2);
                const uint32_t x0 = t * c.tile, y0 = r * c.tile;
                // Only the part inside the picture is kept: for the tile at x0 = 64 of a width of
                // 70, min(16, 6) pixels of each row.
                for (uint32_t y = 0; y < c.tile && y0 + y < c.form.height; ++y)
                    std::memcpy(assembled.row(y0 + y) + size_t(x0) * pixel, tile.data() + size_t(y) * stride,
                                size_t(std::min(c.tile, c.form.width - x0)) * pixel);
            }
        EXPECT_TRUE(testing::SameSamples(whole, assembled));
    }
}

} // namespace
} // namespace gyrelle::imagefiles
