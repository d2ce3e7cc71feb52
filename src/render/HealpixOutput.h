#pragma once
// The choice of a HEALPix map as the output of a projection.
#include <cstdint>

namespace gyrelle::render {

struct HealpixOutput {
    int64_t nside = 0;
    bool nested = false; // RING order unless asked
};

} // namespace gyrelle::render
