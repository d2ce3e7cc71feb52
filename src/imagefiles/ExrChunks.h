// The chunks of an EXR picture as its offset table names them, each checked
// before the library decodes it. The library takes the bytes a chunk's
// decompressor gives for the pixels the chunk covers without asking how
// many it gave: a chunk that unpacks short, or holds no bytes at all, leaves
// the rest of its pixels to whatever that decompressor's buffer held before,
// which differs from run to run. Such a chunk is refused here as damaged.
#pragma once

#include "imagefiles/ByteSource.h"
#include "imagefiles/ImageForm.h"

#include <cstdint>
#include <memory>
#include <vector>

struct libdeflate_decompressor;

namespace gyrelle::imagefiles {

struct ExrChunkLayout {
    ExrCompression compression = ExrCompression::None;
    bool tiled = false, multiPart = false;
    uint64_t dataWidth = 0, dataHeight = 0;
    uint64_t chunkRows = 1;                 // scan lines a chunk holds, or a tile's height
    uint64_t tileWidth = 0, tilesAcross = 0; // tiled files only
    uint64_t pixelBytes = 0;                 // a pixel of every channel, unpacked
    uint64_t pxr24PixelBytes = 0;            // the same with float samples in 24 bits
};

// One worker's buffers for the check.
class ExrChunkScratch {
public:
    ExrChunkScratch();
    ~ExrChunkScratch();
    ExrChunkScratch(const ExrChunkScratch&) = delete;
    ExrChunkScratch& operator=(const ExrChunkScratch&) = delete;

private:
    friend class ExrChunks;
    std::vector<uint8_t> packed_, unpacked_;
    libdeflate_decompressor* inflater_ = nullptr;
};

class ExrChunks {
public:
    ExrChunks() = default;
    // Reads the table of `count` chunks at `tableAt` and checks that each
    // chunk lies within the file, past the table, and holds some bytes
    // ("fichier tronqué" or the damage otherwise).
    ExrChunks(ByteSource& source, uint64_t tableAt, uint64_t count, const ExrChunkLayout& layout);

    // Checks that chunk `index` of the full-resolution picture (the scan
    // lines' chunks from the top, or the tiles row by row) unpacks to exactly
    // the bytes of the pixels it covers, where its compression lets that be
    // told without decoding it (none, RLE, ZIP and PXR24; the library
    // counts the other decompressors' bytes itself). Any thread, each with
    // its own scratch.
    void check(ByteSource& source, uint64_t index, ExrChunkScratch& scratch) const;

private:
    uint64_t unpackedBytes(uint64_t index, uint64_t pixelBytes) const;

    ExrChunkLayout layout_;
    uint64_t head_ = 0; // bytes before a chunk's data
    std::vector<uint64_t> offsets_;
    std::vector<uint32_t> sizes_;
};

} // namespace gyrelle::imagefiles
