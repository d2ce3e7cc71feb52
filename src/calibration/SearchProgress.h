#pragma once
// The state a search carries from candidate to candidate, and everything it
// shows the user about it. Both the straight loop and the fast one report
// through these, so the two cannot differ in what the window sees.
#include "calibration/SearchWindow.h"

#include <cstdint>
#include <string>

namespace gyrelle {

struct BestCandidate {
    double distance = 16384.0;
    // Tenths of a degree.
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t scroll = 0;
};

// "First pass:" and the share of longitude steps begun, rounded halves to even.
std::string firstPassCaption(int32_t longitude);
inline const char* const kSecondPassCaption = "Second pass";
inline const char* const kReadyCaption = "Ready to project";

// A whole-degree candidate that beat the best: the boxes follow it at once.
void takeCoarseImprovement(SearchWindow& window, BestCandidate& best, int32_t latitude,
                           int32_t longitude, int32_t scroll, double distance);

// A candidate in tenths that beat the best: only the distance is shown.
void takeFineImprovement(SearchWindow& window, BestCandidate& best, int32_t latitude,
                         int32_t longitude, int32_t scroll, double distance);

// The best angles in degrees, into the angle boxes, then the closing caption.
void showResult(SearchWindow& window, const BestCandidate& best);

} // namespace gyrelle
