/*
 * Stores each better candidate and reports it to the port, holding angles in tenths of a degree
 * whichever pass found them, so one division by 10 serves the final result.
 */
#include "calibration/SearchProgress.h"

#include "calibration/CalibrationSearch.h"
#include "platform/ExtendedMath.h"

namespace gyrelle {

using namespace xm;

int64_t firstPassPercent(int32_t longitude)
{
    // Longitude 9 gives 2.5 and so 2, while 27 gives 7.5 and so 8.
    return Round(Div(Extended(int64_t(longitude) * 100), 360.0L));
}

void takeCoarseImprovement(SearchPort& port, BestCandidate& best, int32_t latitude,
                           int32_t longitude, int32_t scroll, double distance)
{
    best = {distance, 10 * latitude, 10 * longitude, 10 * scroll};
    port.showCoarseBest(latitude, longitude, scroll, distance);
}

void takeFineImprovement(SearchPort& port, BestCandidate& best, int32_t latitude,
                         int32_t longitude, int32_t scroll, double distance)
{
    best = {distance, latitude, longitude, scroll};
    port.showDistance(distance);
}

void showResult(SearchPort& port, const BestCandidate& best)
{
    // A best still at its starting 16384 means no candidate was taken; written negated, the test
    // refuses a NaN too.
    if (!(best.distance < kDistanceBound))
        throw NoRotationFound();
    port.showResult(Div(Extended(best.latitude), 10.0L), Div(Extended(best.longitude), 10.0L),
                    Div(Extended(best.scroll), 10.0L));
    port.showStage(SearchStage::Ready, 0);
}

} // namespace gyrelle
