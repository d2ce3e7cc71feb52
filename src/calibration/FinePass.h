#pragma once
// The pass in tenths of a degree around the angles the first pass left. Its
// loops, reads of the centres and improvements are one template; how a candidate's distance is
// formed (two full mappings, or pre-maps kept per latitude and scroll) is the
// caller's, so the straight and the fast search share every visible step.
#include "calibration/ReferenceObjects.h"
#include "calibration/SearchProgress.h"
#include "projection/MappingSetup.h"

#include <cstdint>

namespace gyrelle {

// 10v − 10 … 10v + 10 for the centre v in whole degrees, in tenths. The
// arithmetic is 32-bit and wraps for a v beyond ±214748363, so that a huge
// centre gives the same window on every machine; such a window may then be
// empty. Not clamped to any angle range: a centre of 90 searches 89.0 … 91.0.
struct FineWindow {
    int64_t first;
    int64_t last;
};
FineWindow readFineWindow(SearchPort& port, SearchAngle centre);

// distanceOf(lat, lon, scr) gives the candidate's summed distance in extended.
template <class DistanceOf>
void finePass(SearchPort& port, BestCandidate& best, DistanceOf&& distanceOf)
{
    const FineWindow lons = readFineWindow(port, SearchAngle::Longitude);
    for (int64_t lon = lons.first; lon <= lons.last; ++lon) {
        port.showStage(SearchStage::SecondPass, 0);
        const FineWindow lats = readFineWindow(port, SearchAngle::Latitude);
        for (int64_t lat = lats.first; lat <= lats.last; ++lat) {
            const FineWindow scrs = readFineWindow(port, SearchAngle::Scroll);
            for (int64_t scr = scrs.first; scr <= scrs.last; ++scr) {
                const double distance = double(
                    xm::Round(distanceOf(int32_t(lat), int32_t(lon), int32_t(scr))));
                if (distance < best.distance)
                    takeFineImprovement(port, best, int32_t(lat), int32_t(lon), int32_t(scr),
                                        distance);
            }
        }
        port.refresh();
    }
}

void plainFinePass(const MappingGeometry& geometry, const ReferencePair& objects,
                   SearchPort& port, BestCandidate& best);

// Each (latitude, scroll) pre-map formed once and finished for all 21 longitudes.
void cachedFinePass(const MappingGeometry& geometry, const ReferencePair& objects,
                    SearchPort& port, BestCandidate& best);

} // namespace gyrelle
