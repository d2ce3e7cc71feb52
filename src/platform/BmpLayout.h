#pragma once
// Field offsets of the BMP file form and little-endian access to them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gyrelle::bmp {

inline constexpr size_t kFileHeaderSize = 14;
inline constexpr uint32_t kCoreHeaderSize = 12;
inline constexpr uint32_t kInfoHeaderSize = 40;
inline constexpr uint32_t kOs2HeaderSize = 64; // OS/2 2.x: compression 3 and 4 mean other things

enum Compression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,
};

inline uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t i32(const uint8_t* p) { return int32_t(u32(p)); }

inline void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

// Bytes of one stored row: whole 32-bit words.
inline uint64_t strideOf(uint64_t width, int bitCount) { return (width * uint64_t(bitCount) + 31) / 32 * 4; }

} // namespace gyrelle::bmp
