#pragma once
// The parts of a mapping that depend on the output column alone or on the
// output row alone. Forming them once per column or row gives bit for bit the
// values the mapping would form per pixel. A fault is held in the terms, not
// thrown, so terms can be formed ahead of time; the mapping raises it at the
// first pixel that uses them.
#include "platform/ExtendedMath.h"
#include "projection/HeldFault.h"

#include <cstdint>

namespace gyrelle {

struct ColumnTerms {
    double xs;        // dbl(x × s)
    double lambda;    // dbl((2 piX + sigma) − xs): the hour angle
    double sinLambda; // dbl(Sin(lambda))
    double cosLambda; // dbl(Cos(lambda))
    HeldFault fault;  // only reachable with a sigma beyond the double range
};

ColumnTerms columnTerms(double step, Extended sigma, int32_t x);

// The same terms without the sine and cosine (left 0), with the same faults:
// for rows that take a pole branch, which never reads them.
ColumnTerms columnTermsForPoleRows(double step, Extended sigma, int32_t x);

struct RowTerms {
    double degrees;  // phi° = dbl(((Q − y) × 90) / Q)
    double phi;      // dbl(phi° × rho)
    Extended sinPhi; // Sin(phi), Cos(phi) and Tan(phi) stay extended
    Extended cosPhi;
    Extended tanPhi;
    bool northPole;  // phi° is exactly 90
    bool southPole;  // phi° is exactly −90
    HeldFault fault; // Q = 0: 0/0 for row 0, a division by zero for any other row
};

RowTerms rowTerms(int32_t quarter, int32_t y);

} // namespace gyrelle
