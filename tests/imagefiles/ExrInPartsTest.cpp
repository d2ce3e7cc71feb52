// An EXR read in parts, for a texture beyond the memory budget, gives what
// read() gives: rows a band at a time from scan lines and tiles alike (edge
// chunks, a display window larger than the pixels), and a tiled file's own
// tiles one by one, in any order, on several workers.
#include "ExrFixtures.h"
#include "RasterSamples.h"
#include "imagefiles/ImageReader.h"
#include "platform/Exceptions.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace gyrelle::imagefiles {
namespace {

using testing::ExrChannel;
using testing::ExrFixture;
using testing::ExrRamp;
using testing::WriteExrWithOpenExr;

// Every row readRows hands over, gathered into one raster; the bands come in
// order, each row once, and are counted.
Raster rowsOf(ImageReader& reader, int& bands)
{
    const RasterForm& form = reader.header().form;
    Raster out = Raster::uninitialised(form);
    uint32_t next = 0;
    bands = 0;
    reader.readRows([&](const uint8_t* rows, size_t stride, uint32_t y0, uint32_t count) {
        EXPECT_EQ(y0, next) << "rows in order, each once";
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(out.row(y0 + i), rows + size_t(i) * stride, form.rowBytes());
        next = y0 + count;
        ++bands;
    });
    EXPECT_EQ(next, form.height);
    return out;
}

// Every tile of `tiles`, backwards and on two workers, gathered into one
// raster over a poisoned one: a tile must write its pixels and no others.
Raster tilesOf(TileReader& tiles)
{
    const RasterForm& form = tiles.form();
    const uint32_t tw = tiles.tileWidth(), th = tiles.tileHeight();
    const size_t pixel = size_t(form.layout.bytesPerPixel());
    const size_t stride = size_t(tw) * pixel + 6; // any stride
    std::vector<uint8_t> tile(stride * th + 16);
    Raster out = Raster::uninitialised(form);
    for (uint32_t r = tiles.tilesDown(); r-- > 0;)
        for (uint32_t c = tiles.tilesAcross(); c-- > 0;) {
            std::fill(tile.begin(), tile.end(), uint8_t(0xA5));
            tiles.readTile(c, r, tile.data(), stride, (r + c) % 2);
            const uint32_t x0 = c * tw, y0 = r * th;
            const uint32_t w = std::min(tw, form.width - x0), h = std::min(th, form.height - y0);
            for (uint32_t y = 0; y < h; ++y)
                std::memcpy(out.row(y0 + y) + size_t(x0) * pixel, tile.data() + size_t(y) * stride, size_t(w) * pixel);
            // Past the picture (an edge tile's rest, the gap between rows):
            // untouched.
            for (uint32_t y = 0; y < th; ++y)
                for (size_t b = (y < h ? size_t(w) * pixel : 0); b < stride; ++b)
                    if (tile[size_t(y) * stride + b] != 0xA5) {
                        ADD_FAILURE() << "tile " << c << ", " << r << " wrote byte " << b << " of row " << y;
                        return out;
                    }
        }
    return out;
}

std::vector<ExrChannel> channels(const std::vector<std::string>& names, Imf::PixelType type, int w, int h)
{
    std::vector<ExrChannel> out;
    float start = 0.5f;
    for (const std::string& n : names) {
        out.push_back({n, type, ExrRamp(w, h, start, 0.125f)});
        start += 3.0f;
    }
    return out;
}

TEST(ExrInParts, RowsAndTilesComeAsReadGivesThem)
{
    struct Case {
        const char* what;
        int width, height;
        std::vector<std::string> names;
        Imf::PixelType type;
        Imf::Compression compression;
        bool tiled;
        int tileSide;
        Imath::Box2i dataWindow;     // empty: the picture
        Imf::LevelMode levels = Imf::ONE_LEVEL;
        int leastBands = 1;
    };
    const Imath::Box2i whole(Imath::V2i(0, 0), Imath::V2i(-1, -1));
    const Case cases[] = {
        {"half RGB, 16-line chunks, several bands", 2000, 2100, {"R", "G", "B"}, Imf::HALF, Imf::ZIP_COMPRESSION,
         false, 0, whole, Imf::ONE_LEVEL, 2},
        {"float RGBA, 32-line chunks, the last cut", 301, 97, {"R", "G", "B", "A"}, Imf::FLOAT, Imf::PIZ_COMPRESSION,
         false, 0, whole},
        {"half grey, a line a chunk", 77, 40, {"Y"}, Imf::HALF, Imf::NO_COMPRESSION, false, 0, whole},
        {"half RGB in a larger display window", 90, 70, {"R", "G", "B"}, Imf::HALF, Imf::ZIP_COMPRESSION, false, 0,
         Imath::Box2i(Imath::V2i(7, 19), Imath::V2i(60, 50))},
        {"half RGB tiles, edge tiles cut both ways", 70, 37, {"R", "G", "B"}, Imf::HALF, Imf::PIZ_COMPRESSION, true,
         16, whole},
        {"float grey, one tile", 20, 9, {"Y"}, Imf::FLOAT, Imf::ZIP_COMPRESSION, true, 32, whole},
        {"half RGBA tiles, several bands", 1500, 1500, {"R", "G", "B", "A"}, Imf::HALF, Imf::ZIPS_COMPRESSION, true,
         64, whole, Imf::ONE_LEVEL, 2},
        {"float RGB tiles, mipmapped: the full level", 100, 60, {"R", "G", "B"}, Imf::FLOAT, Imf::ZIP_COMPRESSION, true,
         32, whole, Imf::MIPMAP_LEVELS},
        {"half RGBA tiles in a larger display window", 80, 80, {"R", "G", "B", "A"}, Imf::HALF, Imf::ZIP_COMPRESSION,
         true, 16, Imath::Box2i(Imath::V2i(5, 3), Imath::V2i(70, 60))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempFolder folder;
        ExrFixture f;
        f.width = c.width;
        f.height = c.height;
        f.dataWindow = c.dataWindow;
        const Imath::Box2i data = c.dataWindow.isEmpty()
                                      ? Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(c.width - 1, c.height - 1))
                                      : c.dataWindow;
        f.channels = channels(c.names, c.type, data.max.x - data.min.x + 1, data.max.y - data.min.y + 1);
        f.compression = c.compression;
        f.tiled = c.tiled;
        f.tileSide = c.tileSide;
        f.levels = c.levels;
        WriteExrWithOpenExr(folder / "sky.exr", f);
        const Raster whole = readImage(folder / "sky.exr");
        ASSERT_EQ(whole.width(), uint32_t(c.width));

        int bands = 0;
        EXPECT_TRUE(testing::SameSamples(whole, rowsOf(*openImage(folder / "sky.exr"), bands)));
        EXPECT_GE(bands, c.leastBands);

        const std::unique_ptr<ImageReader> reader = openImage(folder / "sky.exr");
        const std::unique_ptr<TileReader> tiles = reader->tiles();
        // A picture framed by a larger display window is read through its
        // rows: its tiles are out of step with the picture's.
        if (!c.tiled || !c.dataWindow.isEmpty()) {
            EXPECT_EQ(tiles, nullptr);
            continue;
        }
        ASSERT_NE(tiles, nullptr);
        EXPECT_EQ(tiles->tileWidth(), uint32_t(c.tileSide));
        EXPECT_EQ(tiles->tileHeight(), uint32_t(c.tileSide));
        EXPECT_TRUE(testing::SameSamples(whole, tilesOf(*tiles)));
    }
}

// A file cut inside its pixels fails a tile or a band as it fails read(), in
// this program's words.
// A cut file is refused when it is opened, before any rows; one whose
// packed pixels are damaged fails its rows and tiles as it fails a read.
TEST(ExrInParts, ADamagedFileFailsItsRowsAndTilesAsItFailsARead)
{
    for (const bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiles" : "scan lines");
        const test::TempFolder folder;
        ExrFixture f;
        f.width = 200;
        f.height = 100;
        f.channels = channels({"R", "G", "B"}, Imf::HALF, 200, 100);
        f.tiled = tiled;
        f.tileSide = 32;
        WriteExrWithOpenExr(folder / "sky.exr", f);
        const uint64_t size = std::filesystem::file_size(folder / "sky.exr");
        std::filesystem::copy_file(folder / "sky.exr", folder / "cut.exr");
        std::filesystem::resize_file(folder / "cut.exr", size * 3 / 4);
        {
            std::fstream noise(folder / "sky.exr", std::ios::in | std::ios::out | std::ios::binary);
            noise.seekp(std::streamoff(size * 3 / 4));
            for (int i = 0; i < 64; ++i)
                noise.put(char(i * 37 + 11));
        }
        const auto message = [](const std::function<void()>& work) {
            try {
                work();
            } catch (const Exception& e) {
                return e.message();
            }
            return std::string("no failure");
        };
        EXPECT_EQ(message([&] { openImage(folder / "cut.exr"); }), "EXR file is truncated");
        const std::string read = message([&] { openImage(folder / "sky.exr")->read(); });
        EXPECT_NE(read.find("EXR file is damaged"), std::string::npos) << read;
        EXPECT_EQ(message([&] { openImage(folder / "sky.exr")->readRows([](const uint8_t*, size_t, uint32_t, uint32_t) {}); }),
                  read);
        if (tiled) {
            const std::unique_ptr<ImageReader> reader = openImage(folder / "sky.exr");
            const std::unique_ptr<TileReader> tiles = reader->tiles();
            ASSERT_NE(tiles, nullptr);
            EXPECT_EQ(message([&] {
                          std::vector<uint8_t> tile(32 * 32 * 6);
                          for (uint32_t r = 0; r < tiles->tilesDown(); ++r)
                              for (uint32_t c = 0; c < tiles->tilesAcross(); ++c)
                                  tiles->readTile(c, r, tile.data(), 32 * 6, 0);
                      }),
                      read);
        }
    }
}

} // namespace
} // namespace gyrelle::imagefiles
