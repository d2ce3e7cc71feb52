// The temporary tiled copy of a texture stored in strips: every tile holds
// the texture's pixels (edge tiles cut where the picture ends), float
// textures say whether they hold anything but finite samples, and the file
// has no name in its folder at any time after it is made.
#include "render/TemporaryTiles.h"

#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "../imagefiles/RasterSamples.h"
#include "../platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace gyrelle::render {
namespace {

using imagefiles::ColourModel;
using imagefiles::Raster;
using imagefiles::RasterForm;
using imagefiles::SampleKind;
using imagefiles::testing::FormOf;
using imagefiles::testing::PatternRaster;

// Writes pictures of several formats and sample kinds, makes the tiled copy from a reader of each
// file, and puts the picture together again from the tiles. The result must equal the same file
// read whole. The copy's finiteness flag and its absence from the folder are checked before the
// first tile is read, so the reads also show that a nameless copy still works.
TEST(TemporaryTiles, EveryTileHoldsTheTexturesPixels)
{
    struct Case {
        const char* name;
        RasterForm form;
        bool nonFinite;
    };
    // Integer pictures expect a finite answer too. Each float kind appears with and without a NaN,
    // so a flag stuck at either value fails.
    const Case cases[] = {
        {"sky.png", FormOf(700, 300, ColourModel::Rgba, 16), false},
        {"sky.jpg", FormOf(513, 257, ColourModel::Rgb, 8), false},
        {"finite.tif", FormOf(300, 260, ColourModel::Grey, 32, SampleKind::Float), false},
        {"nan.tif", FormOf(300, 260, ColourModel::Grey, 32, SampleKind::Float), true},
        {"finite.exr", FormOf(300, 260, ColourModel::Rgb, 16, SampleKind::Half), false},
        {"nan.exr", FormOf(300, 260, ColourModel::Grey, 16, SampleKind::Half), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder folder;
        Raster pattern = PatternRaster(c.form, 6);
        // The NaN goes into the very last pixel, column 299 of row 259 in a 300 x 260 picture, so
        // a scan that stops early or skips the cut edge tiles misses it. A half takes 2 bytes,
        // which puts it at byte 598 of the row.
        if (c.nonFinite && c.form.layout.kind == SampleKind::Half) {
            const uint16_t nan = 0x7E00;
            std::memcpy(pattern.row(259) + 2 * 299, &nan, 2);
        } else if (c.nonFinite) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            std::memcpy(pattern.row(259) + 4 * 299, &nan, 4);
        }
        imagefiles::writeImageFile(folder / c.name, pattern);
        // Read back from the file and not taken from the pattern, because JPEG does not return the
        // exact samples it was given.
        const Raster whole = imagefiles::readImage(folder / c.name);
        // A folder of its own, because the picture itself would make the emptiness check fail.
        std::filesystem::create_directory(folder / "copies");
        const std::unique_ptr<imagefiles::ImageReader> reader = imagefiles::openImage(folder / c.name);
        TemporaryTiles tiles(*reader, folder / "copies");
        EXPECT_TRUE(std::filesystem::is_empty(folder / "copies")) << "the copy has no name";
        EXPECT_EQ(tiles.allFinite(), !c.nonFinite);
        const size_t pixel = size_t(c.form.layout.bytesPerPixel());
        // Rows in the buffer lie a full tile width apart, even for an edge tile that fills only
        // part of them.
        const size_t stride = TemporaryTiles::kTileSide * pixel;
        std::vector<uint8_t> tile(stride * TemporaryTiles::kTileSide);
        // Starts without defined contents, so the tiles have to cover every pixel for the
        // comparison to mean anything.
        Raster assembled = Raster::uninitialised(c.form);
        for (uint32_t r = 0; r < tiles.tilesDown(); ++r)
            for (uint32_t t = 0; t < tiles.tilesAcross(); ++t) {
                tiles.readTile(t, r, tile.data(), stride, 0);
                const uint32_t x0 = t * TemporaryTiles::kTileSide, y0 = r * TemporaryTiles::kTileSide;
                // Copies only the part inside the picture, since the reused buffer may hold older
                // pixels beyond it. A tile starting at column 256 of a 300-pixel row, say, would
                // give 300 - 256 = 44 pixels.
                for (uint32_t y = 0; y < TemporaryTiles::kTileSide && y0 + y < c.form.height; ++y)
                    std::memcpy(assembled.row(y0 + y) + size_t(x0) * pixel, tile.data() + size_t(y) * stride,
                                size_t(std::min(TemporaryTiles::kTileSide, c.form.width - x0)) * pixel);
            }
        EXPECT_TRUE(imagefiles::testing::SameSamples(whole, assembled));
    }
}

} // namespace
} // namespace gyrelle::render
