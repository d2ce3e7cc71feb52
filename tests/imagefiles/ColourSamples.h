#pragma once
// Colour descriptions to carry: ICC profiles libpng accepts (a header that
// passes its checks, then bytes that differ from profile to profile), and
// PNG gamma and primaries of a linear-light sky.
#include "imagefiles/ImageForm.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace gyrelle::imagefiles {

// Failures say what differs: "profile 2400 bytes "Grey", gamma 100000, sRGB 1".
inline void PrintTo(const ColourDescription& c, std::ostream* os)
{
    if (c.empty())
        *os << "no description";
    if (c.iccProfile)
        *os << "profile " << c.iccProfile->size() << " bytes \"" << c.iccName << "\" ";
    if (c.gamma)
        *os << "gamma " << *c.gamma << " ";
    if (const auto& h = c.chromaticities)
        *os << "white " << h->whiteX << "," << h->whiteY << " red " << h->redX << "," << h->redY << " green "
            << h->greenX << "," << h->greenY << " blue " << h->blueX << "," << h->blueY << " ";
    if (c.srgbIntent)
        *os << "sRGB " << int(*c.srgbIntent);
}

} // namespace gyrelle::imagefiles

namespace gyrelle::imagefiles::testing {

// `size` bytes (a multiple of 4, at least 132), for `space` "RGB " or "GRAY".
inline std::vector<uint8_t> TestProfile(size_t size, const char* space = "RGB ", uint32_t seed = 1)
{
    std::vector<uint8_t> p(size);
    for (size_t i = 132; i < size; ++i)
        p[i] = uint8_t((i * 2654435761u + seed * 40503u) >> 13);
    auto put32 = [&](size_t at, uint32_t v) {
        p[at] = uint8_t(v >> 24);
        p[at + 1] = uint8_t(v >> 16);
        p[at + 2] = uint8_t(v >> 8);
        p[at + 3] = uint8_t(v);
    };
    put32(0, uint32_t(size));
    put32(8, 0x02100000);                // version 2.1
    std::memcpy(&p[12], "mntr", 4);      // a display's profile
    std::memcpy(&p[16], space, 4);
    std::memcpy(&p[20], "XYZ ", 4);
    std::memcpy(&p[36], "acsp", 4);
    put32(64, 0);                        // perceptual
    put32(68, 0x0000F6D6);               // D50
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    put32(128, 0);                       // no tags
    return p;
}

// Linear light on the Rec. 2020 primaries: not sRGB's, so nothing can pass
// for a default.
inline ColourDescription LinearLight()
{
    ColourDescription c;
    c.gamma = 100000;
    c.chromaticities = Chromaticities{31270, 32900, 70800, 29200, 17000, 79700, 13100, 4600};
    return c;
}

inline ColourDescription SrgbIntent(uint8_t intent)
{
    ColourDescription c;
    c.srgbIntent = intent;
    return c;
}

inline ColourDescription Profile(std::vector<uint8_t> bytes, std::string name = "")
{
    ColourDescription c;
    c.iccProfile = std::move(bytes);
    c.iccName = std::move(name);
    return c;
}

} // namespace gyrelle::imagefiles::testing
