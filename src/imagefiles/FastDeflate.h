#pragma once
// The deflate used unless a level is asked for: ISA-L's level 1, which on
// sky textures makes streams about the size of zlib's level 6 in a fifth of
// zlib's level 1 time. Whole-buffer calls, one stream each, safe to run on
// several threads at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gyrelle::imagefiles {

// Compressed bytes in room that is kept from one use to the next and never
// zeroed: a writer that compresses hundreds of strips keeps one per strip of
// a band rather than asking the system for fresh pages each time.
class CompressedBytes {
public:
    const uint8_t* data() const { return bytes_.get(); }
    uint8_t* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    // Empties it, with room for at least `wanted` bytes.
    void reserve(size_t wanted);
    // Room for `wanted` bytes, keeping the first size() of them.
    void grow(size_t wanted);
    void setSize(size_t size) { size_ = size; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

// Raw deflate of `data` as one piece of a longer stream: it may refer back
// into `dictionary` (the data just before it, at most 32 KiB); unless
// `final`, it ends on a byte boundary without a final block, so that the next
// piece can follow it.
std::vector<uint8_t> fastDeflatePiece(const uint8_t* dictionary, size_t dictionarySize, const uint8_t* data,
                                      size_t size, bool final);

// A whole zlib stream (header, deflate data, Adler-32) of `data`, into `out`.
void fastZlibStream(const uint8_t* data, size_t size, CompressedBytes& out);

} // namespace gyrelle::imagefiles
