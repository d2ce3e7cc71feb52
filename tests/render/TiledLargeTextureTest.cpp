// Textures of 2^31 pixels and more read in tiles. Every texture position the
// tiled path forms (tile indices, the cache's keys, the window's rows and
// columns, byte offsets into tiles and windows) must hold past 32 bits: pixel
// indices past 2^31 and byte offsets past 2^32. The texture is made on demand
// a tile at a time, each pixel a function of its column and row, so it costs
// nothing to hold; only the first output band is made, the turn chosen so
// that its rows read the texture's far rows, and each of its pixels is
// checked against the texture pixel the exact mapping (or the sampler's own
// rule, for nearest) names.
#include "render/MemoryBudget.h"
#include "render/TiledBands.h"

#include "projection/AngleInputs.h"
#include "projection/MapToSource.h"
#include "projection/MappingSetup.h"
#include "projection/filters/SamplingMap.h"
#include "../imagefiles/RasterSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle::render {
namespace {

using imagefiles::ColourModel;
using imagefiles::RasterForm;
using imagefiles::testing::FormOf;

// 8-bit RGB: the low twelve bits of the column and of the row, mixed so
// that a pixel a whole tile, a row or a 2^32-byte wrap away differs.
uint32_t pixelAt(uint32_t column, uint32_t row)
{
    return (((column & 0xFFF) | (row & 0xFFF) << 12) ^ ((column >> 12) * 0x9E3u + (row >> 12) * 0x5A5000u)) & 0xFFFFFF;
}

class MadeTiles final : public imagefiles::TileReader {
public:
    MadeTiles(uint32_t width, uint32_t height, uint32_t side)
        : form_(FormOf(width, height, ColourModel::Rgb, 8)), side_(side)
    {
    }
    const RasterForm& form() const override { return form_; }
    uint32_t tileWidth() const override { return side_; }
    uint32_t tileHeight() const override { return side_; }
    void readTile(uint32_t column, uint32_t row, uint8_t* into, size_t stride, unsigned) override
    {
        const uint32_t x0 = column * side_, y0 = row * side_;
        for (uint32_t r = 0; r < side_ && y0 + r < form_.height; ++r)
            for (uint32_t c = 0; c < side_ && x0 + c < form_.width; ++c) {
                const uint32_t v = pixelAt(x0 + c, y0 + r);
                std::memcpy(into + size_t(r) * stride + size_t(c) * 3, &v, 3);
            }
    }

private:
    RasterForm form_;
    uint32_t side_;
};

// Keeps the first `wanted` rows, then stops the projection.
struct Enough {};
class FirstRows final : public imagefiles::RowWriter {
public:
    FirstRows(size_t rowBytes, uint32_t wanted) : rowBytes_(rowBytes), wanted_(wanted) {}
    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        for (uint32_t i = 0; i < count && kept < wanted_; ++i, ++kept)
            bytes.insert(bytes.end(), rows + size_t(i) * stride, rows + size_t(i) * stride + rowBytes_);
        if (kept == wanted_)
            throw Enough{};
    }
    uint32_t rowMultiple() const override { return 1; }
    void finish() override {}
    std::vector<uint8_t> bytes;
    uint32_t kept = 0;

private:
    size_t rowBytes_;
    uint32_t wanted_;
};

uint32_t pixelOf(const std::vector<uint8_t>& rows, size_t rowBytes, int32_t x, int32_t y)
{
    uint32_t v = 0;
    std::memcpy(&v, rows.data() + size_t(y) * rowBytes + size_t(x) * 3, 3);
    return v;
}

struct Case {
    const char* what;
    uint32_t width, height;
    double latitude, longitude, scroll;
    std::optional<OutputSize> size; // nothing: the exact mapping; else nearest at that size
};

TEST(TiledLargeTexture, PixelsPast2To31ComeFromWhereTheMappingPoints)
{
    // The output's first rows circle its pole, which the latitude puts at
    // the texture's latitude of that value: here near the texture's last
    // rows (pixel indices past 2^31, byte offsets past 2^32), once astride
    // the wrap column. (Whole rows at a pole are left to the small textures
    // of TiledProjectionTest: here each output tile would copy hundreds of
    // MiB of them.)
    const Case cases[] = {
        {"exactly 2^31 pixels, the far rows", 65536, 32768, -75, 40, 10, std::nullopt},
        {"odd sizes past 2^31, the far rows", 70001, 35001, -75, 200, 77, std::nullopt},
        {"odd sizes, astride the wrap column", 70001, 35001, -75, 180, 0, std::nullopt},
        {"nearest at another size, the far rows", 70001, 35001, -75, 200, 77, OutputSize{60001, 30001}},
    };
    const uint32_t kRows = 256; // the first output band
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MadeTiles tiles(c.width, c.height, 256);
        const MappingSetup setup = MappingSetup::from(mappingGeometry(int32_t(c.width)),
                                                      projectionAngleInputs(int32_t(c.width), c.latitude,
                                                                            c.longitude, c.scroll));
        const int32_t outWidth = c.size ? c.size->width : int32_t(c.width);
        RasterForm made = tiles.form();
        made.width = uint32_t(outWidth);
        made.height = c.size ? uint32_t(c.size->height) : c.height;
        FirstRows rows(made.rowBytes(), kRows);
        auto project = [&](uint64_t budget) {
            if (c.size)
                ProjectTiledFilteredBands(setup, tiles, true, FilterKind::Nearest, *c.size, budget, made, rows, {});
            else
                ProjectTiledExactBands(setup, tiles, budget, made, rows, {});
        };
        // The smallest budget that works: a small part of the texture's 6 GiB,
        // so that the cache gives tiles up.
        uint64_t smallest = 0;
        try {
            project(1);
        } catch (const EBudgetTooSmall& e) {
            smallest = e.smallest();
        }
        ASSERT_LT(smallest, uint64_t(1) << 30);
        try {
            project(smallest);
        } catch (const Enough&) {
        }
        ASSERT_EQ(rows.kept, kRows);

        // Where the rows read, and that it is where this case means them to.
        uint32_t lowest = UINT32_MAX, highest = 0, wrong = 0;
        std::string first;
        const SamplingMap sampling(setup, SkyGrid{int32_t(c.width), int32_t(c.height)},
                                   SkyGrid{outWidth, int32_t(made.height)});
        std::vector<double> tx(static_cast<size_t>(outWidth)), ty(tx.size());
        for (const int32_t y : {0, 1, 2, 131, 255}) {
            if (c.size)
                sampling.mapRow(y, tx.data(), ty.data());
            for (int32_t x = 0; x < outWidth; ++x) {
                uint32_t column, row;
                bool black = false;
                if (c.size) {
                    column = uint32_t(std::clamp(int32_t(tx[size_t(x)]), 0, int32_t(c.width) - 1));
                    row = uint32_t(std::clamp(int32_t(ty[size_t(x)]), 0, int32_t(c.height) - 1));
                } else {
                    const SourcePixel p = MapToSource(setup, x, y);
                    column = uint32_t(p.column);
                    row = uint32_t(p.row);
                    black = column >= c.width || row >= c.height;
                }
                if (!black) {
                    lowest = std::min(lowest, row);
                    highest = std::max(highest, row);
                }
                const uint32_t want = black ? 0 : pixelAt(column, row);
                const uint32_t got = pixelOf(rows.bytes, made.rowBytes(), x, y);
                if (got != want && wrong++ == 0)
                    first = "output (" + std::to_string(x) + ", " + std::to_string(y) + ") from texture ("
                            + std::to_string(column) + ", " + std::to_string(row) + ")";
            }
        }
        EXPECT_EQ(wrong, 0u) << "first at " << first;
        EXPECT_GT(uint64_t(lowest) * c.width, uint64_t(1) << 30) << "the rows read lie far enough down";
        if (c.height > 32768) {
            EXPECT_GE(uint64_t(highest) * c.width, uint64_t(1) << 31) << "the rows read reach past 2^31 pixels";
        }
    }
}

} // namespace
} // namespace gyrelle::render
