#include "calibration/FinePass.h"

#include "projection/AngleInputs.h"
#include "projection/MapToSource.h"

#include <array>
#include <map>
#include <utility>

namespace gyrelle {

using namespace xm;

FineWindow readFineWindow(SearchPort& port, SearchAngle centre)
{
    const uint32_t tenths = uint32_t(port.readCentre(centre)) * 10u;
    return {int32_t(tenths - 10u), int32_t(tenths + 10u)};
}

void plainFinePass(const MappingGeometry& geometry, const ReferencePair& objects,
                   SearchPort& port, BestCandidate& best)
{
    const ReferenceObject& a = objects.first;
    const ReferenceObject& b = objects.second;
    finePass(port, best, [&](int32_t lat, int32_t lon, int32_t scr) {
        const MappingSetup setup = MappingSetup::from(geometry, fineAngleInputs(geometry.width, lat, lon, scr));
        const Extended da = objectDistance(a, MapToSource(setup, a.referenceColumn, a.referenceRow));
        const Extended db = objectDistance(b, MapToSource(setup, b.referenceColumn, b.referenceRow));
        return Add(da, db);
    });
}

void cachedFinePass(const MappingGeometry& geometry, const ReferencePair& objects,
                    SearchPort& port, BestCandidate& best)
{
    const ReferenceObject& a = objects.first;
    const ReferenceObject& b = objects.second;
    const RowTerms rowA = rowTerms(geometry.quarter, a.referenceRow);
    const RowTerms rowB = rowTerms(geometry.quarter, b.referenceRow);
    // Keyed by value, not by position in a window: the centres are read
    // again for every window, and whatever they say, a pre-map of the same latitude
    // and scroll is the same pre-map. Its faults are held, and finishMap
    // raises them in the order the full mapping meets them.
    std::map<std::pair<int32_t, int32_t>, std::array<PreMap, 2>> preMaps;
    finePass(port, best, [&](int32_t lat, int32_t lon, int32_t scr) {
        auto [at, isNew] = preMaps.try_emplace({lat, scr});
        std::array<PreMap, 2>& pre = at->second;
        if (isNew) {
            const TiltTerms tilt = tiltTerms(fineBeta(lat));
            const Extended sigma = fineSigma(scr);
            pre[0] = preMap(geometry, tilt, columnTerms(geometry.step, sigma, a.referenceColumn), rowA);
            pre[1] = preMap(geometry, tilt, columnTerms(geometry.step, sigma, b.referenceColumn), rowB);
        }
        const Extended offset = fineOffset(geometry.width, lon);
        const Extended da = objectDistance(a, finishMap(pre[0], offset, geometry.width));
        const Extended db = objectDistance(b, finishMap(pre[1], offset, geometry.width));
        return Add(da, db);
    });
}

} // namespace gyrelle
