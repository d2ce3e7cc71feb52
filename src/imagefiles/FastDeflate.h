#pragma once
// The deflate used unless a level is asked for: ISA-L's level 1, which on
// sky textures makes streams about the size of zlib's level 6 in a fifth of
// zlib's level 1 time. Whole-buffer calls, one stream each, safe to run on
// several threads at once.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gyrelle::imagefiles {

// Raw deflate of `data` as one piece of a longer stream: it may refer back
// into `dictionary` (the data just before it, at most 32 KiB); unless
// `final`, it ends on a byte boundary without a final block, so that the next
// piece can follow it.
std::vector<uint8_t> fastDeflatePiece(const uint8_t* dictionary, size_t dictionarySize, const uint8_t* data,
                                      size_t size, bool final);

// A whole zlib stream (header, deflate data, Adler-32) of `data`.
std::vector<uint8_t> fastZlibStream(const uint8_t* data, size_t size);

} // namespace gyrelle::imagefiles
