#pragma once
// What the mapping needs besides the pixel, grouped by how often it changes:
// the geometry once per texture width, the tilt terms once per latitude, sigma
// once per scroll and the offset once per longitude.
#include "platform/ExtendedMath.h"
#include "projection/AngleInputs.h"

#include <cstdint>

namespace gyrelle {

struct MappingGeometry {
    int32_t width;   // W
    int32_t height;  // H = W div 2
    int32_t quarter; // Q = W div 4: rows from a pole to the equator
    double step;     // s: the column step in radians
};

// s = dbl(2 piX / W); W = 0 is EZeroDivide. Separate from the rest because
// callers must form it before they read any angle text.
double ColumnStep(int32_t width);

MappingGeometry mappingGeometry(int32_t width, double step);
MappingGeometry mappingGeometry(int32_t width); // forms the step itself

struct TiltTerms {
    Extended beta;  // kept extended: the pole branches read it unrounded
    double sinBeta; // dbl(Sin(beta)), of the extended beta
    double cosBeta; // dbl(Cos(beta))
};

TiltTerms tiltTerms(Extended beta);

// Everything the mapping needs besides the pixel.
struct MappingSetup {
    MappingGeometry geometry;
    TiltTerms tilt;
    Extended sigma;
    Extended offset; // C

    // The tilt terms formed from the inputs' beta; the rest taken as given.
    static MappingSetup from(const MappingGeometry& geometry, const AngleInputs& inputs);
};

} // namespace gyrelle
