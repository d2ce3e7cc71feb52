#pragma once
// The pass in tenths of a degree around the angles in the boxes. Its loops,
// box reads and improvements are one template; how a candidate's distance is
// formed (two full mappings, or pre-maps kept per latitude and scroll) is the
// caller's, so the straight and the fast search share every visible step.
#include "calibration/ReferenceObjects.h"
#include "calibration/SearchProgress.h"
#include "projection/MappingSetup.h"

#include <cstdint>

namespace gyrelle {

// 10v − 10 … 10v + 10 for the box's integer v, in tenths. The arithmetic is
// 32-bit and wraps like the original's for a v beyond ±214748363; such a window
// may then be empty. Not clamped to any angle range.
struct FineWindow {
    int64_t first;
    int64_t last;
};
FineWindow readFineWindow(SearchWindow& window, SearchBox box);

// distanceOf(lat, lon, scr) gives the candidate's summed distance in extended.
template <class DistanceOf>
void finePass(SearchWindow& window, BestCandidate& best, DistanceOf&& distanceOf)
{
    const FineWindow lons = readFineWindow(window, SearchBox::EndX);
    for (int64_t lon = lons.first; lon <= lons.last; ++lon) {
        window.setCaption(kSecondPassCaption);
        const FineWindow lats = readFineWindow(window, SearchBox::BegX);
        for (int64_t lat = lats.first; lat <= lats.last; ++lat) {
            const FineWindow scrs = readFineWindow(window, SearchBox::Edit3);
            for (int64_t scr = scrs.first; scr <= scrs.last; ++scr) {
                const double distance = double(
                    xm::Round(distanceOf(int32_t(lat), int32_t(lon), int32_t(scr))));
                if (distance < best.distance)
                    takeFineImprovement(window, best, int32_t(lat), int32_t(lon), int32_t(scr),
                                        distance);
            }
        }
        window.refresh();
    }
}

void plainFinePass(const MappingGeometry& geometry, const ReferencePair& objects,
                   SearchWindow& window, BestCandidate& best);

// Each (latitude, scroll) pre-map formed once and finished for all 21 longitudes.
void cachedFinePass(const MappingGeometry& geometry, const ReferencePair& objects,
                    SearchWindow& window, BestCandidate& best);

} // namespace gyrelle
