#pragma once
// The fixed numbers of the sphere rotation, each built from its exact
// significand so that no compiler or library rounding can shift a last bit.
#include "platform/ExtendedMath.h"

namespace gyrelle {

// The extended value nearest pi.
inline constexpr Extended kPiX = 0xC90FDAA22168C235p-62L;
// Exactly twice kPiX (a power-of-two scaling is exact).
inline constexpr Extended kTwoPiX = 2 * kPiX;
// The double nearest pi; it lies a little below pi.
inline constexpr double kPiD = 3.141592653589793;
// The double nearest pi / 180: degrees to radians.
inline constexpr double kRho = 0.017453292519943295;
// The extended value nearest 1e-20; keeps the arctangent's second argument off zero.
inline constexpr Extended kEpsilon = 0xBCE5086492111AEBp-130L;

static_assert(kPiX == 3.14159265358979323846264338327950288L);
static_assert(kTwoPiX == 6.28318530717958647692528676655900577L);
static_assert(kPiD == 0x1.921fb54442d18p+1);
static_assert(static_cast<double>(kPiX) == kPiD);
static_assert(kRho == 0x1.1df46a2529d39p-6);
static_assert(kEpsilon == 1e-20L);

} // namespace gyrelle
