// A texture read in tiles under a memory budget gives the bytes the whole
// texture gives, for every filter and budget: the windows must hold every
// pixel a sampler reads, round the wrap column and across the poles, and the
// cache must give up tiles without losing any that are still needed.
#include "render/ExactBands.h"
#include "render/FilterableTexture.h"
#include "render/FilteredBands.h"
#include "render/MemoryBudget.h"
#include "render/TiledBands.h"

#include "projection/AngleInputs.h"
#include "projection/MappingSetup.h"
#include "../imagefiles/RasterSamples.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle::render {
namespace {

using imagefiles::ColourModel;
using imagefiles::Raster;
using imagefiles::RasterForm;
using imagefiles::SampleKind;
using imagefiles::testing::FormOf;
using imagefiles::testing::PatternRaster;

// A whole raster served a tile at a time, counting the tiles read.
class RasterTiles final : public imagefiles::TileReader {
public:
    // The raster is held by reference, so it has to outlive the reader. Tile sizes needn't divide
    // the picture: the last column and row of tiles may be partly filled.
    RasterTiles(const Raster& raster, uint32_t tileWidth, uint32_t tileHeight)
        : raster_(raster), tileWidth_(tileWidth), tileHeight_(tileHeight)
    {
    }
    const RasterForm& form() const override { return raster_.form(); }
    uint32_t tileWidth() const override { return tileWidth_; }
    uint32_t tileHeight() const override { return tileHeight_; }
    // Column and row count tiles, not pixels, and must name a tile that begins inside the picture,
    // since the unsigned subtractions below would wrap otherwise. The whole tile is filled with a
    // marker byte first and the picture's part copied over it, so a window that took in padding
    // would show up as a byte mismatch.
    void readTile(uint32_t column, uint32_t row, uint8_t* into, size_t stride, unsigned) override
    {
        ++reads;
        const size_t pixel = size_t(raster_.layout().bytesPerPixel());
        const uint32_t x0 = column * tileWidth_, y0 = row * tileHeight_;
        // In a picture 1030 wide with tiles 48 wide, column 21 starts at x 1008, so 22 pixels are
        // copied and the remaining 26 keep the marker.
        const uint32_t width = std::min(tileWidth_, raster_.width() - x0);
        // What lies past the picture is garbage a window must never show.
        for (uint32_t r = 0; r < tileHeight_; ++r)
            std::memset(into + size_t(r) * stride, 0xA5, size_t(tileWidth_) * pixel);
        // The last row of tiles is cut in the same way: with 515 rows and tiles of 40, tile row 12
        // starts at 480 and gets 35 rows.
        for (uint32_t r = 0; r < std::min(tileHeight_, raster_.height() - y0); ++r)
            std::memcpy(into + size_t(r) * stride, raster_.row(y0 + r) + size_t(x0) * pixel, size_t(width) * pixel);
    }
    // Atomic so that the count stays right even if tiles are read from several threads at once. A
    // tile read again after being dropped counts again, which is what the second test measures.
    std::atomic<int64_t> reads{0};
    const Raster& raster() const { return raster_; }

private:
    const Raster& raster_;
    uint32_t tileWidth_, tileHeight_;
};

// The rows a writer is handed, in order.
class CollectedRows final : public imagefiles::RowWriter {
public:
    // The row size must be that of the form the projection is told to make, as writeRows copies
    // exactly that many bytes from each row.
    CollectedRows(size_t rowBytes, uint32_t multiple) : rowBytes_(rowBytes), multiple_(multiple) {}
    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        // Rows are packed without the gap between row size and stride, so two runs that hand over
        // differently padded buffers or different batches still compare equal.
        for (uint32_t i = 0; i < count; ++i)
            bytes.insert(bytes.end(), rows + size_t(i) * stride, rows + size_t(i) * stride + rowBytes_);
    }
    // Comes from the case's writerRows, so the same pictures can be asked for in batches of
    // another multiple, such as 5 or 7 rows.
    uint32_t rowMultiple() const override { return multiple_; }
    void finish() override {}
    std::vector<uint8_t> bytes;

private:
    size_t rowBytes_;
    uint32_t multiple_;
};

// The width is the texture's even when the output has another size; the output size is passed
// separately to the filtered projections.
MappingSetup turn(int32_t width, double latitude, double longitude, double scroll)
{
    return MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, latitude, longitude, scroll));
}

// One projection to be run both whole and in tiles. When size is empty, both helpers take the
// exact path and the filter is not looked at.
struct Case {
    const char* what;
    RasterForm form;
    uint32_t tileWidth, tileHeight;
    FilterKind filter;
    std::optional<OutputSize> size; // nothing: the exact mapping
    double latitude, longitude, scroll;
    uint32_t writerRows = 1;
};

// Rows of a float or half RGB raster poisoned with NaN and infinity here and
// there.
Raster withSomeNonFinite(Raster raster)
{
    // A half RGB pixel takes 6 bytes, so the NaN lands in the first channel of column 7 of the
    // middle row, and the infinity in the last column but one of row 3, close to the wrap column.
    // The raster must be at least 8 wide and 4 high.
    if (raster.layout().kind == SampleKind::Half) {
        // In a 16-bit float an exponent of all ones means infinity when the fraction is zero and
        // NaN when it isn't. These are written as bit patterns, there being no standard half type
        // to take them from.
        const uint16_t nan = 0x7E00, inf = 0x7C00;
        std::memcpy(raster.row(raster.height() / 2) + 6 * 7, &nan, 2);
        std::memcpy(raster.row(3) + 6 * (raster.width() - 2), &inf, 2);
        return raster;
    }
    // The same two places as for halves, with 12 bytes to a pixel of three 4-byte floats.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::memcpy(raster.row(raster.height() / 2) + 12 * 7, &nan, 4);
    std::memcpy(raster.row(3) + 12 * (raster.width() - 2), &inf, 4);
    return raster;
}

// Gives the reference bytes: the projection run with the entire texture in memory, with no tiles
// and no budget.
std::vector<uint8_t> wholeTexture(const Case& c, const Raster& texture)
{
    if (!c.size) {
        CollectedRows rows(texture.form().rowBytes(), c.writerRows);
        ProjectExactBands(turn(int32_t(texture.width()), c.latitude, c.longitude, c.scroll), texture, texture.form(),
                          rows, {});
        return rows.bytes;
    }
    // The texture is const and the conversion below consumes its argument, so it works on a copy.
    // One memcpy from row 0 covers all the pixels, which relies on rows lying one after another in
    // both rasters.
    Raster pixels = Raster::uninitialised(texture.form());
    std::memcpy(pixels.row(0), texture.row(0), texture.form().pixelBytes());
    if (c.filter != FilterKind::Nearest)
        pixels = FilterableTexture(std::move(pixels));
    // Taken after the conversion, so that the output has the converted form, as when a palette
    // becomes colour; only the size is then replaced.
    RasterForm made = pixels.form();
    made.width = uint32_t(c.size->width);
    made.height = uint32_t(c.size->height);
    CollectedRows rows(made.rowBytes(), c.writerRows);
    ProjectFilteredBands(turn(int32_t(texture.width()), c.latitude, c.longitude, c.scroll), pixels, c.filter, *c.size,
                         made, rows, {});
    return rows.bytes;
}

const Raster& texture(const RasterTiles& tiles) { return tiles.raster(); }

// The tiled counterpart of wholeTexture, with the same setup and writer multiple. EBudgetTooSmall
// passes through to the caller, which reads the smallest workable budget from it.
std::vector<uint8_t> inTiles(const Case& c, RasterTiles& tiles, uint64_t budget)
{
    const MappingSetup setup = turn(int32_t(tiles.form().width), c.latitude, c.longitude, c.scroll);
    if (!c.size) {
        CollectedRows rows(tiles.form().rowBytes(), c.writerRows);
        ProjectTiledExactBands(setup, tiles, budget, tiles.form(), rows, {});
        return rows.bytes;
    }
    // No converted raster exists here, so the form is worked out from the tiles' form alone. It
    // has to agree with the one wholeTexture gets from its converted pixels, or the byte vectors
    // could not match.
    RasterForm made = c.filter == FilterKind::Nearest ? tiles.form() : FilterableForm(tiles.form());
    made.width = uint32_t(c.size->width);
    made.height = uint32_t(c.size->height);
    CollectedRows rows(made.rowBytes(), c.writerRows);
    // Looked at through tiles of its own, so that the count of reads is the
    // projection's.
    RasterTiles all(texture(tiles), tiles.tileWidth(), tiles.tileHeight());
    // Nearest is passed true without a scan, even for a poisoned texture; for the other filters
    // the tiles are read through to find out.
    const bool finite = c.filter == FilterKind::Nearest || TilesHoldOnlyFiniteSamples(all);
    ProjectTiledFilteredBands(setup, tiles, finite, c.filter, *c.size, budget, made, rows, {});
    return rows.bytes;
}

// Each case is run whole once for the expected bytes, then in tiles three times: with a budget of
// one byte, which must be refused, with a huge one, and with the smallest that the refusal named.
TEST(TiledProjection, SameBytesAsTheWholeTextureUnderAnyBudget)
{
    const RasterForm grey = FormOf(2048, 1024, ColourModel::Grey, 8);
    const RasterForm rgb = FormOf(1030, 515, ColourModel::Rgb, 8);
    const RasterForm deep = FormOf(600, 300, ColourModel::Rgba, 16);
    const RasterForm floats = FormOf(512, 256, ColourModel::Rgb, 32, SampleKind::Float);
    const RasterForm halves = FormOf(520, 260, ColourModel::Rgb, 16, SampleKind::Half);
    const RasterForm palette = FormOf(400, 200, ColourModel::Palette, 4);
    // Taller than half its width: 300 rows against 512 / 2 = 256, which leaves 44 rows below the
    // part that the mapping covers.
    const RasterForm tall = FormOf(512, 300, ColourModel::Rgb, 8);
    const Case cases[] = {
        // The exact mapping: the tight budget keeps a fraction of the tiles.
        {"exact, a turn", grey, 32, 32, FilterKind::Nearest, std::nullopt, 27.1, 122.9, 347.1},
        {"exact, a pole onto the equator", grey, 32, 32, FilterKind::Nearest, std::nullopt, 90, 0, 0},
        {"exact, unturned: the wrap column at the edges", grey, 64, 16, FilterKind::Nearest, std::nullopt, 0, 0, 0},
        {"exact, the turned pole near the middle", rgb, 48, 40, FilterKind::Nearest, std::nullopt, -61, 250, 33},
        {"exact, rows below W/2 copied", tall, 64, 64, FilterKind::Nearest, std::nullopt, 12, 34, 56, 7},
        {"exact, 16-bit RGBA in a TIFF's strips", deep, 32, 48, FilterKind::Nearest, std::nullopt, 45, 10, 200, 5},
        // Filters, larger and smaller outputs (footprints), odd sizes.
        {"nearest, odd size", rgb, 48, 40, FilterKind::Nearest, OutputSize{777, 389}, 33, 280, 5},
        {"bilinear, upsized", rgb, 48, 40, FilterKind::Bilinear, OutputSize{2100, 1050}, 71, 15, 190},
        {"bicubic, at the texture's size", rgb, 48, 40, FilterKind::Bicubic, OutputSize{1030, 515}, -20, 90, 300},
        {"bicubic, shrunk: footprints", grey, 32, 32, FilterKind::Bicubic, OutputSize{700, 350}, 27.1, 122.9, 347.1},
        {"area, pole onto the equator", rgb, 48, 40, FilterKind::Area, OutputSize{1001, 333}, 90, 45, 0},
        {"area, unturned", grey, 64, 16, FilterKind::Area, OutputSize{1500, 750}, 0, 0, 0},
        {"lanczos3, a turn, strips of 7", rgb, 48, 40, FilterKind::Lanczos3, OutputSize{1030, 515}, 52, 311, 77, 7},
        {"lanczos3, 16-bit RGBA", deep, 32, 48, FilterKind::Lanczos3, OutputSize{640, 320}, 8, 181, 12},
        {"lanczos5, a turn", rgb, 48, 40, FilterKind::Lanczos5, OutputSize{1030, 515}, 52, 311, 77},
        {"lanczos5, shrunk about a pole", grey, 32, 32, FilterKind::Lanczos5, OutputSize{700, 350}, 90, 45, 0},
        {"bicubic, float", floats, 64, 32, FilterKind::Bicubic, OutputSize{800, 400}, 30, 60, 90},
        {"bilinear, half", halves, 64, 32, FilterKind::Bilinear, OutputSize{800, 400}, -40, 200, 10},
        {"exact, half", halves, 64, 32, FilterKind::Nearest, std::nullopt, 27.1, 122.9, 347.1},
        {"area, a palette made colour", palette, 16, 16, FilterKind::Area, OutputSize{999, 500}, 80, 300, 123},
    };
    for (const Case& c : cases) {
        // The second pass poisons the texture with NaN and infinity, which only float and half
        // samples can hold, so integer and palette cases run once.
        for (const bool nonFinite : {false, true}) {
            if (nonFinite && c.form.layout.kind != SampleKind::Float && c.form.layout.kind != SampleKind::Half)
                continue;
            SCOPED_TRACE(std::string(c.what) + (nonFinite ? ", with NaN and infinity" : ""));
            Raster texture = PatternRaster(c.form, 5);
            if (nonFinite)
                texture = withSomeNonFinite(std::move(texture));
            const std::vector<uint8_t> expected = wholeTexture(c, texture);

            RasterTiles tiles(texture, c.tileWidth, c.tileHeight);
            uint64_t smallest = 0;
            // The refusal is how the smallest budget is learned, so this call has to come before
            // the one that uses it.
            try {
                inTiles(c, tiles, 1);
                ADD_FAILURE() << "a budget of a byte was taken";
            } catch (const EBudgetTooSmall& e) {
                smallest = e.smallest();
                EXPECT_NE(e.message().find("the smallest that works is"), std::string::npos) << e.message();
            }
            // This counter sees only the projection's reads, as the scan for finite samples has a
            // reader of its own. Zero means the budget was judged from the setup and sizes alone.
            EXPECT_EQ(tiles.reads.load(), 0) << "refused only after reading";
            EXPECT_TRUE(inTiles(c, tiles, std::numeric_limits<uint64_t>::max() / 2) == expected) << "a large budget";
            tiles.reads = 0;
            // Shows that the number reported in the exception is really enough, and that dropping
            // tiles under it changes no byte.
            EXPECT_TRUE(inTiles(c, tiles, smallest) == expected) << "the smallest budget, " << smallest;
        }
    }
}

// The smallest budget holds a fraction of the texture, and the output
// tiles' order still reads each texture tile about once: the tiles an output
// tile needs are mostly those its left neighbour and the row above had.
TEST(TiledProjection, TheSmallestBudgetHoldsAFractionAndReadsEachTileAboutOnce)
{
    // 8192 by 4096 in tiles of 64 makes 128 by 64, or 8192 tiles.
    const Raster texture = PatternRaster(FormOf(8192, 4096, ColourModel::Grey, 8), 9);
    const Case c{"exact", texture.form(), 64, 64, FilterKind::Nearest, std::nullopt, 27.1, 122.9, 347.1};
    RasterTiles tiles(texture, 64, 64);
    uint64_t smallest = 0;
    try {
        inTiles(c, tiles, 1);
    } catch (const EBudgetTooSmall& e) {
        smallest = e.smallest();
    }
    // The fixed allowance is taken off first, so that only the part above it is compared with the
    // size of the texture.
    EXPECT_LT(smallest - kFixedAllowance, texture.form().pixelBytes());
    EXPECT_TRUE(inTiles(c, tiles, smallest) == wholeTexture(c, texture));
    // The limit is 8192 * 5 / 4 = 10240 reads, so up to 2048 reads may be repeats if every tile is
    // read once. The count covers the refused call as well, since it is not reset in between.
    EXPECT_LE(tiles.reads.load(), 128 * 64 * 5 / 4) << "of 128 × 64 tiles";
}

} // namespace
} // namespace gyrelle::render
