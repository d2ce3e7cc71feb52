#include "calibration/CalibrationSearch.h"

#include "calibration/CoarsePass.h"
#include "calibration/FinePass.h"

namespace gyrelle {

namespace {

struct Preparation {
    MappingGeometry geometry;
    ReferencePair objects;
};

// The column step comes first: a texture width of 0 fails before any box is read.
Preparation prepare(int32_t width, SearchWindow& window)
{
    const MappingGeometry geometry = mappingGeometry(width, ColumnStep(width));
    return {geometry, readReferenceObjects(window)};
}

} // namespace

void CalibrationSearch(int32_t width, SearchWindow& window, const CoarseGrid& grid)
{
    const Preparation p = prepare(width, window);
    BestCandidate best;
    if (!fastCoarsePass(p.geometry, p.objects, grid, window, best))
        plainCoarsePass(p.geometry, p.objects, grid, window, best);
    cachedFinePass(p.geometry, p.objects, window, best);
    showResult(window, best);
}

void PlainCalibrationSearch(int32_t width, SearchWindow& window, const CoarseGrid& grid)
{
    const Preparation p = prepare(width, window);
    BestCandidate best;
    plainCoarsePass(p.geometry, p.objects, grid, window, best);
    plainFinePass(p.geometry, p.objects, window, best);
    showResult(window, best);
}

} // namespace gyrelle
