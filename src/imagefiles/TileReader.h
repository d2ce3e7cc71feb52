#pragma once
// A picture read a tile at a time, for a texture larger than the memory the
// projection may take: the file stores it in tiles (a tiled TIFF or BigTIFF),
// or a temporary copy does (render/TemporaryTiles.h). Readers of other tiled
// kinds plug in by returning one from ImageReader::tiles().
#include "imagefiles/ImageForm.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace gyrelle::imagefiles {

class TileReader {
public:
    virtual ~TileReader() = default;

    // The picture's form, as ImageReader::read() would give it.
    virtual const RasterForm& form() const = 0;
    virtual uint32_t tileWidth() const = 0;
    virtual uint32_t tileHeight() const = 0;
    uint32_t tilesAcross() const { return (form().width + tileWidth() - 1) / tileWidth(); }
    uint32_t tilesDown() const { return (form().height + tileHeight() - 1) / tileHeight(); }

    // Tile (column, row) at the picture's form: tileHeight() rows of
    // tileWidth() pixels, `stride` bytes apart, from `into` on. Pixels of an
    // edge tile past the picture are left as they were. Thread-safe for
    // distinct `worker`s below coreCount() (each may hold a decoder of its
    // own); faults are this program's exceptions, as read() raises them.
    virtual void readTile(uint32_t column, uint32_t row, uint8_t* into, size_t stride, unsigned worker) = 0;
};

// Rows handed over as a reader decodes them: rows y0 … y0 + count − 1,
// `stride` bytes apart, valid until the call returns.
using RowSink = std::function<void(const uint8_t* rows, size_t stride, uint32_t y0, uint32_t count)>;

} // namespace gyrelle::imagefiles
