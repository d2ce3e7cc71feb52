#pragma once
// The standard frames a whole sky can be drawn in, by name. Only the names
// live here, so that every layer (the file readers that find a frame in a
// header, the writers that record one, the front ends that parse one) can
// speak of a frame; the rotations between them are in
// calibration/FrameRotation.h.
#include <optional>
#include <string>
#include <string_view>

namespace gyrelle {

enum class SkyFrame {
    Equatorial,    // ICRS (the mean equator and equinox of J2000 to 0.03")
    Galactic,      // IAU 1958, as tied to the ICRS by Hipparcos
    Ecliptic,      // the mean ecliptic and equinox of J2000
    Supergalactic, // de Vaucouleurs'
};

// "equatorial", "galactic", "ecliptic", "supergalactic".
const char* skyFrameName(SkyFrame frame);
// Those names, any case; nothing for another text.
std::optional<SkyFrame> skyFrameNamed(std::string_view name);
// "equatorial, galactic, ecliptic, supergalactic", for messages.
std::string skyFrameNames();

} // namespace gyrelle
