#pragma once
// A progressive JPEG written byte by byte, for files no encoder makes: a grey
// 8 × 8 picture (mid grey, every coefficient 0) whose DC scan is followed by
// `acScans` first scans of the whole AC band. Each of those leaves the band's
// bits as they were (Ah = Al = 0), so a decoder sees no wrong progression in
// any number of them: the cost of a file of many scans, in a few bytes each.
#include <cstdint>
#include <vector>

namespace gyrelle::testing {

inline std::vector<uint8_t> ProgressiveGreyJpeg(int acScans)
{
    std::vector<uint8_t> b = {0xFF, 0xD8};
    const auto add = [&b](std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); };
    add({0xFF, 0xDB, 0x00, 0x43, 0x00}); // one quantisation table of ones
    b.insert(b.end(), 64, 0x01);
    add({0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00}); // 8 × 8, one component
    // One code each, "0": a DC difference of 0, and the end of the band.
    for (const uint8_t tableClass : {uint8_t(0x00), uint8_t(0x10)}) {
        add({0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});
        b.insert(b.end(), 15, 0x00);
        add({0x00});
    }
    add({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x7F}); // DC: bit 0, padded with ones
    for (int i = 0; i < acScans; ++i)
        add({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00, 0x7F}); // AC 1 … 63: end of band
    add({0xFF, 0xD9});
    return b;
}

} // namespace gyrelle::testing
