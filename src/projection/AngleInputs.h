#pragma once
// The three angle-dependent inputs of the mapping: the tilt beta (radians), the
// scroll sigma (radians) and the column offset C (columns). The projection and
// the calibration hold their angles differently and so form these in their own
// ways; the mapping takes them as given. Each piece is a function of its own so
// that a caller can form it once per angle value.
#include "platform/ExtendedMath.h"

#include <cstdint>

namespace gyrelle {

struct AngleInputs {
    Extended beta;   // tilt in radians
    Extended sigma;  // scroll in radians (a double for the projection, extended for the calibration)
    Extended offset; // column offset C
};

// Angles as the projection holds them: latitude and longitude as doubles, the
// scroll at the extended precision it was parsed in.
Extended projectionBeta(double latitude);                    // latitude × rho
double projectionSigma(Extended scroll);                     // dbl((scroll × piX) / 180); EOverflow if beyond a double
Extended projectionOffset(int32_t width, double longitude);  // (W × longitude) / 360
AngleInputs projectionAngleInputs(int32_t width, double latitude, double longitude, Extended scroll);

// Whole degrees, as the calibration's coarse pass holds them.
Extended coarseBeta(int32_t latitude);                 // lat × rho
Extended coarseSigma(int32_t scroll);                  // scr × rho, kept extended
Extended coarseOffset(int32_t width, int32_t longitude); // (lon × W) / 360
AngleInputs coarseAngleInputs(int32_t width, int32_t latitude, int32_t longitude, int32_t scroll);

// Tenths of a degree, as the calibration's fine pass holds them.
Extended fineBeta(int32_t latitudeTenths);                  // (lat × rho) / 10
Extended fineSigma(int32_t scrollTenths);                   // (scr × rho) / 10
Extended fineOffset(int32_t width, int32_t longitudeTenths); // (lon × W) / 3600
AngleInputs fineAngleInputs(int32_t width, int32_t latitudeTenths, int32_t longitudeTenths,
                            int32_t scrollTenths);

} // namespace gyrelle
