#pragma once
// "Compute": the search for the latitude, longitude and scroll under which the
// mapping carries both reference objects from their reference positions onto
// their texture positions. A coarse pass tries every whole degree, a fine pass
// tenths of a degree within one degree of the coarse result; the result goes
// to the front end through its SearchPort.
//
// The search asks for the reference objects after forming the column step (a
// width of 0 fails before any position is read) and for the centres of its
// fine windows only in the fine pass. Any failure ends the search where it
// arises and leaves what was already shown. A search in which no candidate
// comes within 16384 pixels (a position far outside the texture) has no
// result: after the fine pass it fails with NoRotationFound, the angles and
// the Ready stage unshown, so that no front end reports it as a success.
#include "calibration/SearchPort.h"
#include "platform/Exceptions.h"

#include <cstdint>

namespace gyrelle {

class NoRotationFound : public Exception {
public:
    NoRotationFound()
        : Exception("no rotation brings the objects within 16384 pixels of their texture positions")
    {
    }
};

// The whole-degree candidates of the coarse pass. The command always searches
// all of them; a smaller grid lets tests and benchmarks run the straight loop,
// which costs tens of seconds over the whole sphere.
struct CoarseGrid {
    int32_t firstLongitude = 0;
    int32_t lastLongitude = 359;
    int32_t firstLatitude = -90;
    int32_t lastLatitude = 90;
    int32_t firstScroll = 0;
    int32_t lastScroll = 359;
};

// The search as the command runs it: the mapping's transcendental part formed
// once per (latitude, scroll, object) and finished per longitude, candidates
// that cannot win skipped. It shows exactly what the straight loop shows, in
// the same order, and fails at the same candidate.
void CalibrationSearch(int32_t width, SearchPort& port, const CoarseGrid& grid = {});

// The straight loop: two full mappings for every candidate. The reference the
// fast search is held to.
void PlainCalibrationSearch(int32_t width, SearchPort& port, const CoarseGrid& grid = {});

} // namespace gyrelle
