/*
 * Tries each whole-degree triple of the grid, maps both objects' reference positions into the
 * texture and sums their distances from the texture positions. A sum below the best so far
 * replaces it at once, so later candidates must beat the tighter bound.
 */
#include "calibration/CoarsePass.h"

#include "projection/AngleInputs.h"
#include "projection/MapToSource.h"

namespace gyrelle {

using namespace xm;

void plainCoarsePass(const MappingGeometry& geometry, const ReferencePair& objects,
                     const CoarseGrid& grid, SearchPort& port, BestCandidate& best)
{
    const ReferenceObject& a = objects.first;
    const ReferenceObject& b = objects.second;
    for (int32_t lon = grid.firstLongitude; lon <= grid.lastLongitude; ++lon) {
        port.showStage(SearchStage::FirstPass, firstPassPercent(lon));
        for (int32_t lat = grid.firstLatitude; lat <= grid.lastLatitude; ++lat)
            for (int32_t scr = grid.firstScroll; scr <= grid.lastScroll; ++scr) {
                const MappingSetup setup =
                    MappingSetup::from(geometry, coarseAngleInputs(geometry.width, lat, lon, scr));
                const Extended da =
                    objectDistance(a, MapToSource(setup, a.referenceColumn, a.referenceRow));
                const Extended db =
                    objectDistance(b, MapToSource(setup, b.referenceColumn, b.referenceRow));
                const double distance = Dbl(Add(da, db));
                // Strict, so among equal distances the first in longitude, latitude, scroll order
                // stays; nesting the loops differently could change which tie wins.
                if (distance < best.distance)
                    takeCoarseImprovement(port, best, lat, lon, scr, distance);
            }
        port.refresh();
    }
}

} // namespace gyrelle
