#include "imagefiles/FastDeflate.h"

#include "platform/Exceptions.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace gyrelle::imagefiles {

namespace {

void deflate(const uint8_t* dictionary, size_t dictionarySize, const uint8_t* data, size_t size, bool final,
             uint16_t wrapper, CompressedBytes& room)
{
    // ISA-L counts in 32 bits; callers give pieces of a few MiB.
    if (size > std::numeric_limits<uint32_t>::max() / 2 || dictionarySize > 32768)
        throw Exception("deflate piece too large");
    // Each thread keeps its level buffer from one piece to the next: pieces
    // come by the hundred, and a fresh buffer each time would be zeroed and
    // faulted in again for every one.
    thread_local std::unique_ptr<uint8_t[]> levelBuffer(new uint8_t[ISAL_DEF_LVL1_DEFAULT]);
    isal_zstream z;
    isal_deflate_init(&z);
    z.level = 1;
    z.level_buf = levelBuffer.get();
    z.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    z.gzip_flag = wrapper;
    if (dictionarySize > 0 && isal_deflate_set_dict(&z, const_cast<uint8_t*>(dictionary), uint32_t(dictionarySize))
                                  != COMP_OK)
        throw Exception("deflate dictionary refused");
    z.end_of_stream = final ? 1 : 0;
    z.flush = final ? NO_FLUSH : SYNC_FLUSH;
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = uint32_t(size);
    // Stored blocks at worst, with room for the headers and the flush.
    room.reserve(size + size / 16 + 1024);
    z.next_out = room.data();
    z.avail_out = uint32_t(std::min<size_t>(room.capacity(), std::numeric_limits<uint32_t>::max()));
    for (;;) {
        if (isal_deflate(&z) != COMP_OK)
            throw Exception("deflate failed");
        // It returns with all input taken and room left only once the
        // stream is ended or flushed to a byte boundary.
        if (z.avail_in == 0 && z.avail_out > 0)
            break;
        if (z.avail_out > 0)
            throw Exception("deflate stalled");
        const size_t used = size_t(z.next_out - room.data());
        room.setSize(used);
        room.grow(used * 2);
        z.next_out = room.data() + used;
        z.avail_out = uint32_t(room.capacity() - used);
    }
    if (final && z.internal_state.state != ZSTATE_END)
        throw Exception("deflate did not end its stream");
    room.setSize(size_t(z.next_out - room.data()));
}

} // namespace

void CompressedBytes::reserve(size_t wanted)
{
    size_ = 0;
    if (wanted <= capacity_) return;
    bytes_.reset(new uint8_t[wanted]);
    capacity_ = wanted;
}

void CompressedBytes::grow(size_t wanted)
{
    if (wanted <= capacity_) return;
    std::unique_ptr<uint8_t[]> larger(new uint8_t[wanted]);
    std::memcpy(larger.get(), bytes_.get(), size_);
    bytes_ = std::move(larger);
    capacity_ = wanted;
}

std::vector<uint8_t> fastDeflatePiece(const uint8_t* dictionary, size_t dictionarySize, const uint8_t* data,
                                      size_t size, bool final)
{
    // Each thread keeps its room too, for the same reason.
    thread_local CompressedBytes room;
    deflate(dictionary, dictionarySize, data, size, final, IGZIP_DEFLATE, room);
    return std::vector<uint8_t>(room.data(), room.data() + room.size());
}

void fastZlibStream(const uint8_t* data, size_t size, CompressedBytes& out)
{
    deflate(nullptr, 0, data, size, true, IGZIP_ZLIB, out);
}

} // namespace gyrelle::imagefiles
