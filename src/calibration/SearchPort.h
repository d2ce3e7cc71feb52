#pragma once
// What the calibration search asks of the front end that runs it, and tells
// it. The search holds no copy of the inputs: it asks for the reference
// objects and for each centre of its fine windows at the moment it needs them,
// so the point where an unreadable input stops it is fixed by the search and
// is the same for every front end. Everything it shows goes through here too,
// at the moment it happens.
#include "calibration/ReferenceObjects.h"
#include "platform/ExtendedMath.h"

#include <cstdint>

namespace gyrelle {

enum class SearchAngle : uint8_t { Latitude, Longitude, Scroll };

enum class SearchStage : uint8_t {
    FirstPass,  // whole degrees; told once per longitude with the share begun
    SecondPass, // tenths around the first pass's result; told once per longitude
    Ready,      // the result is in place
};

class SearchPort {
public:
    virtual ~SearchPort() = default;

    // The two objects' positions. Called once, after the column step is formed.
    virtual ReferencePair readObjects() = 0;
    // One of the angles the search centres its fine windows on, whole degrees:
    // after a first pass that found something, the angles it last showed.
    virtual int32_t readCentre(SearchAngle angle) = 0;

    // Where the search stands; `percent` only means something in the first pass.
    virtual void showStage(SearchStage stage, int64_t percent) = 0;
    // A whole-degree candidate beat the best: its angles and its distance.
    virtual void showCoarseBest(int32_t latitude, int32_t longitude, int32_t scroll,
                                double distance) = 0;
    // A candidate in tenths beat the best: only its distance is shown.
    virtual void showDistance(double distance) = 0;
    // The best angles in degrees, before the stage turns to Ready.
    virtual void showResult(Extended latitude, Extended longitude, Extended scroll) = 0;
    // A synchronous repaint after each longitude: the search never returns to
    // an event loop while it runs.
    virtual void refresh() = 0;
};

} // namespace gyrelle
