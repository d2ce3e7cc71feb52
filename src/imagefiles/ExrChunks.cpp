/*
 * Reads an EXR offset table once, keeping each chunk's place and packed size, then tests single
 * chunks on demand. A test works out how many bytes the chunk's pixels need and compares that with
 * what the packed data gives, by walking run lengths or by inflating into the caller's scratch.
 * Construction must come first; after it a test changes only the scratch, so workers can share the
 * table.
 */
#include "imagefiles/ExrChunks.h"

#include "imagefiles/ImageFileError.h"
#include "platform/Exceptions.h"

#include <libdeflate.h>

#include <algorithm>
#include <string>

namespace gyrelle::imagefiles {

namespace {

constexpr FileKind kExr = FileKind::Exr;

// Little-endian whatever the host's byte order or the pointer's alignment: bytes 10 27 00 00 (hex)
// give 10000.
uint32_t fileInt(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

[[noreturn]] void failUnpacked(uint64_t index, uint64_t expected)
{
    failDamaged(kExr, "chunk " + std::to_string(index) + " does not unpack to the " + std::to_string(expected)
                          + " bytes of its pixels");
}

// Whether the format's run-length code unpacks to exactly `expected` bytes:
// a negative count is followed by that many bytes as they are, any other by
// one byte repeated count + 1 times.
bool rleUnpacksTo(const uint8_t* in, size_t size, uint64_t expected)
{
    uint64_t out = 0;
    size_t i = 0;
    while (i < size) {
        const int count = int(int8_t(in[i]));
        // Count byte 0xFD is -3: it takes 4 bytes and yields 3. Count byte 2 takes 2 bytes and
        // also yields 3.
        const size_t taken = count < 0 ? 1 + size_t(-count) : 2;
        if (size - i < taken)
            return false;
        out += count < 0 ? uint64_t(-count) : uint64_t(count) + 1;
        // Leaving at the first excess keeps the walk short; a total that falls short is caught by
        // the final comparison.
        if (out > expected)
            return false;
        i += taken;
    }
    return out == expected;
}

} // namespace

ExrChunkScratch::ExrChunkScratch() : inflater_(libdeflate_alloc_decompressor())
{
    if (!inflater_)
        throw EOutOfMemory();
}

ExrChunkScratch::~ExrChunkScratch() { libdeflate_free_decompressor(inflater_); }

ExrChunks::ExrChunks(ByteSource& source, uint64_t tableAt, uint64_t count, const ExrChunkLayout& layout)
    : layout_(layout)
{
    const uint64_t size = source.size();
    const uint64_t tableEnd = tableAt + 8 * count;
    // Part number (in a multi-part file), the chunk's row or its tile's
    // column, row and levels, then its byte count.
    head_ = (layout.multiPart ? 4 : 0) + (layout.tiled ? 16 : 4) + 4;
    // Sized before any entry is read, so the caller must already have bounded count by the file's
    // size, as ExrReader does.
    offsets_.resize(count);
    sizes_.resize(count);
    std::vector<uint8_t> table;
    for (uint64_t first = 0; first < count; first += 4096) {
        const size_t n = size_t(std::min<uint64_t>(4096, count - first));
        table.resize(8 * n);
        if (source.readAt(tableAt + 8 * first, table.data(), table.size()) < table.size())
            failTruncated(kExr);
        for (size_t i = 0; i < n; ++i) {
            const uint64_t at = uint64_t(fileInt(&table[8 * i])) | uint64_t(fileInt(&table[8 * i + 4])) << 32;
            // A file whose writer stopped before it wrote the table holds
            // zeros there.
            if (at == 0 || at > size || size - at < head_)
                failTruncated(kExr);
            if (at < tableEnd)
                failDamaged(kExr, "a chunk offset inside its headers");
            uint8_t bytes4[4];
            // The byte count is the last field before the data: at + 4 in a single-part scan-line
            // file (head of 8), at + 16 in a tiled one (head of 20).
            if (source.readAt(at + head_ - 4, bytes4, 4) < 4)
                failTruncated(kExr);
            const uint32_t bytes = fileInt(bytes4);
            if (bytes == 0 || bytes > uint32_t(INT32_MAX))
                failDamaged(kExr, "a chunk of " + std::to_string(int32_t(bytes)) + " bytes");
            // The subtraction cannot wrap, as at + head_ was found to lie within the file above.
            if (size - at - head_ < bytes)
                failTruncated(kExr);
            offsets_[first + i] = at;
            sizes_[first + i] = bytes;
        }
    }
}

// The last chunk, row or column of tiles covers only what remains: 100 rows in chunks of 16 leave
// 4 for index 6. The index must lie in the full-resolution picture, or the subtractions wrap.
uint64_t ExrChunks::unpackedBytes(uint64_t index, uint64_t pixelBytes) const
{
    const ExrChunkLayout& l = layout_;
    if (!l.tiled)
        return std::min(l.chunkRows, l.dataHeight - index * l.chunkRows) * l.dataWidth * pixelBytes;
    const uint64_t column = index % l.tilesAcross, row = index / l.tilesAcross;
    return std::min(l.tileWidth, l.dataWidth - column * l.tileWidth) * std::min(l.chunkRows, l.dataHeight - row * l.chunkRows)
           * pixelBytes;
}

void ExrChunks::check(ByteSource& source, uint64_t index, ExrChunkScratch& scratch) const
{
    if (index >= offsets_.size())
        return;
    const ExrCompression c = layout_.compression;
    const bool zlib = c == ExrCompression::Zips || c == ExrCompression::Zip || c == ExrCompression::Pxr24;
    if (c != ExrCompression::None && c != ExrCompression::Rle && !zlib)
        return;
    // PXR24 stores float samples in 3 bytes before deflating, so its stream is measured against
    // that smaller size.
    const uint64_t expected = unpackedBytes(index, c == ExrCompression::Pxr24 ? layout_.pxr24PixelBytes : layout_.pixelBytes);
    const uint32_t packed = sizes_[index];
    // A chunk no smaller than its pixels is stored as it is.
    if (packed >= expected)
        return;
    if (c == ExrCompression::None)
        failUnpacked(index, expected);
    scratch.packed_.resize(packed);
    if (source.readAt(offsets_[index] + head_, scratch.packed_.data(), packed) < packed)
        failTruncated(kExr);
    if (c == ExrCompression::Rle) {
        if (!rleUnpacksTo(scratch.packed_.data(), packed, expected))
            failUnpacked(index, expected);
        return;
    }
    // The room is exactly the expected size, so a stream that unpacks longer reports insufficient
    // space, and one that unpacks shorter succeeds with a smaller got.
    scratch.unpacked_.resize(size_t(expected));
    size_t got = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(scratch.inflater_, scratch.packed_.data(), packed,
                                                                scratch.unpacked_.data(), size_t(expected), &got);
    // Running out of space means a wrong length, not a broken stream, so it is left to the next
    // test and its message.
    if (result != LIBDEFLATE_SUCCESS && result != LIBDEFLATE_INSUFFICIENT_SPACE)
        failDamaged(kExr, "chunk " + std::to_string(index) + " is not a zlib stream");
    if (result != LIBDEFLATE_SUCCESS || got != expected)
        failUnpacked(index, expected);
}

} // namespace gyrelle::imagefiles
