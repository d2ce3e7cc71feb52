/*
 * Turns frames into names and back, with one switch holding the spellings; the lookup and the
 * joined list both walk kFrames, so a frame left out of it is neither found nor listed.
 */
#include "platform/SkyFrame.h"

#include <algorithm>
#include <cctype>

namespace gyrelle {

namespace {
constexpr SkyFrame kFrames[] = {SkyFrame::Equatorial, SkyFrame::Galactic, SkyFrame::Ecliptic,
                                SkyFrame::Supergalactic};
}

const char* skyFrameName(SkyFrame frame)
{
    switch (frame) {
    case SkyFrame::Equatorial: return "equatorial";
    case SkyFrame::Galactic: return "galactic";
    case SkyFrame::Ecliptic: return "ecliptic";
    case SkyFrame::Supergalactic: return "supergalactic";
    }
    return "";
}

std::optional<SkyFrame> skyFrameNamed(std::string_view name)
{
    for (const SkyFrame frame : kFrames) {
        const std::string_view known = skyFrameName(frame);
        // Sizes are compared first because std::equal reads name for the whole length of known.
        if (known.size() == name.size()
            && std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                   // Only the caller's letter is lowered, so the spellings above must stay lower
                   // case.
                   return a == std::tolower(static_cast<unsigned char>(b));
               }))
            return frame;
    }
    return std::nullopt;
}

std::string skyFrameNames()
{
    std::string names;
    for (const SkyFrame frame : kFrames)
        names += (names.empty() ? "" : ", ") + std::string(skyFrameName(frame));
    return names;
}

} // namespace gyrelle
