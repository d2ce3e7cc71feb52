/*
 * Runs two passes over one BestCandidate: whole degrees, then tenths around the centres read back
 * through the port. Both entry points share the preparation and the closing showResult. They
 * differ only in how the passes measure candidates.
 */
#include "calibration/CalibrationSearch.h"

#include "calibration/CoarsePass.h"
#include "calibration/FinePass.h"

namespace gyrelle {

namespace {

struct Preparation {
    MappingGeometry geometry;
    ReferencePair objects;
};

// The column step comes first: a texture width of 0 fails before any position is read.
Preparation prepare(int32_t width, SearchPort& port)
{
    const MappingGeometry geometry = mappingGeometry(width, ColumnStep(width));
    return {geometry, port.readObjects()};
}

} // namespace

void CalibrationSearch(int32_t width, SearchPort& port, const CoarseGrid& grid)
{
    const Preparation p = prepare(width, port);
    BestCandidate best;
    // A false return leaves port and best untouched, so the straight pass starts fresh.
    if (!fastCoarsePass(p.geometry, p.objects, grid, port, best))
        plainCoarsePass(p.geometry, p.objects, grid, port, best);
    // best carries over: a tenth-degree candidate must be strictly nearer to replace the coarse
    // one.
    cachedFinePass(p.geometry, p.objects, port, best);
    showResult(port, best);
}

void PlainCalibrationSearch(int32_t width, SearchPort& port, const CoarseGrid& grid)
{
    const Preparation p = prepare(width, port);
    BestCandidate best;
    plainCoarsePass(p.geometry, p.objects, grid, port, best);
    plainFinePass(p.geometry, p.objects, port, best);
    showResult(port, best);
}

} // namespace gyrelle
