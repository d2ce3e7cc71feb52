#pragma once
// Which pixels of a projection can fail, told from the setup alone, so that the
// loop may run on several threads and skip pixels without changing which
// fault is reported first.
#include "projection/MappingSetup.h"
#include "projection/MappingTerms.h"

#include <cstdint>

namespace gyrelle {

// True when every output pixel of rows 0 … H − 1 maps without a fault; then
// the pixels may be taken in any order and on any thread.
bool noPixelCanFail(const MappingSetup& setup);

// Raises the first fault, in row order, among output pixels (x, y) for
// firstRow ≤ y < endRow, and returns if there is none. Pixels that cannot fail are not mapped, so this costs a few mappings
// per column unless the longitude lies near the 2^62 columns where the column
// sum itself may leave the integer range.
void raiseFirstFaultInRows(const MappingSetup& setup, int32_t x, int32_t firstRow, int32_t endRow);

} // namespace gyrelle
