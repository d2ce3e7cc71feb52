#pragma once
#include <cstdint>

namespace gyrelle {

// An RGB colour packed as 0x00RRGGBB.
using Color = uint32_t;

// What a pixel read outside a bitmap yields; a write of it stores black.
inline constexpr Color kInvalidColor = 0xFFFFFFFFu;
inline constexpr Color kBlack = 0x000000u;
inline constexpr Color kWhite = 0xFFFFFFu;

inline constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return (Color(r) << 16) | (Color(g) << 8) | Color(b);
}
inline constexpr uint8_t red(Color c) { return uint8_t(c >> 16); }
inline constexpr uint8_t green(Color c) { return uint8_t(c >> 8); }
inline constexpr uint8_t blue(Color c) { return uint8_t(c); }

} // namespace gyrelle
