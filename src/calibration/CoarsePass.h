#pragma once
// The whole-degree pass, straight and fast.
#include "calibration/CalibrationSearch.h"
#include "calibration/ReferenceObjects.h"
#include "calibration/SearchProgress.h"
#include "projection/MappingSetup.h"

namespace gyrelle {

void plainCoarsePass(const MappingGeometry& geometry, const ReferencePair& objects,
                     const CoarseGrid& grid, SearchPort& port, BestCandidate& best);

// Returns false, having shown nothing and changed nothing, when it cannot
// vouch for giving exactly what the straight pass gives (a width below 4,
// positions far outside any texture, a fault held in a pre-map); the caller
// then runs the straight pass.
bool fastCoarsePass(const MappingGeometry& geometry, const ReferencePair& objects,
                    const CoarseGrid& grid, SearchPort& port, BestCandidate& best);

} // namespace gyrelle
