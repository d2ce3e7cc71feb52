#pragma once
// The mapping before its truncations, at any point of the output plane.
//
// MapToSource ends with two truncations: the column sum ((H × lon′) / piX) + C
// becomes the source column through Trunc, the wrap and the mirror, and the row
// value Q − ((H × lat′) / piX) becomes the source row through Trunc. This form
// returns those two values themselves, from the same steps in the same
// precision, and accepts fractional output coordinates: x and y enter the
// column and row terms where the integer pixel would. At integer x and y it is
// exactly the value MapToSource truncates, so it measures how far inside its
// source pixel an output pixel lands.
#include "platform/ExtendedMath.h"
#include "projection/MappingSetup.h"

namespace gyrelle {

struct UntruncatedSource {
    Extended columnSum; // before Trunc; the source column is W − 1 − (Trunc(columnSum) mod W)
    Extended row;       // before Trunc; the source row is Trunc(row)
};

// Throws only where MapToSource would (a sigma or a tilt beyond the double range).
UntruncatedSource untruncatedSource(const MappingSetup& setup, Extended x, Extended y);

} // namespace gyrelle
