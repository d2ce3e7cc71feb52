#pragma once
// The state a search carries from candidate to candidate, and everything it
// tells the front end about it. Both the straight loop and the fast one report
// through these, so the two cannot differ in what the user sees.
#include "calibration/SearchPort.h"

#include <cstdint>

namespace gyrelle {

// A candidate counts only below this distance (pixels, both objects summed).
inline constexpr double kDistanceBound = 16384.0;

struct BestCandidate {
    double distance = kDistanceBound;
    // Tenths of a degree.
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t scroll = 0;
};

// The share of whole-degree longitude steps begun, Round(lon × 100 / 360),
// halves to even.
int64_t firstPassPercent(int32_t longitude);

// A whole-degree candidate that beat the best: its angles are shown at once.
void takeCoarseImprovement(SearchPort& port, BestCandidate& best, int32_t latitude,
                           int32_t longitude, int32_t scroll, double distance);

// A candidate in tenths that beat the best: only the distance is shown.
void takeFineImprovement(SearchPort& port, BestCandidate& best, int32_t latitude,
                         int32_t longitude, int32_t scroll, double distance);

// The best angles in degrees, then the Ready stage. When no candidate came
// below the bound there is no result: NoRotationFound, and nothing is shown.
void showResult(SearchPort& port, const BestCandidate& best);

} // namespace gyrelle
