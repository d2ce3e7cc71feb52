/*
 * Splits a pixel's mapping into column and row terms, which mapWithTerms later joins for each
 * exactly mapped pixel.
 */
#include "projection/MappingTerms.h"

#include "projection/Constants.h"

namespace gyrelle {

using namespace xm;

ColumnTerms columnTerms(double step, Extended sigma, int32_t x)
{
    ColumnTerms c{};
    c.fault = captureFault([&] {
        c.xs = Dbl(Mul(x, step));
        c.lambda = Dbl(Sub(Add(kTwoPiX, sigma), c.xs));
        Extended sine, cosine;
        SinCos(c.lambda, sine, cosine);
        c.cosLambda = Dbl(cosine);
        c.sinLambda = Dbl(sine);
    });
    return c;
}

ColumnTerms columnTermsForPoleRows(double step, Extended sigma, int32_t x)
{
    ColumnTerms c{};
    c.fault = captureFault([&] {
        c.xs = Dbl(Mul(x, step));
        // Same steps as in columnTerms, so a sigma too large for a double faults here too.
        c.lambda = Dbl(Sub(Add(kTwoPiX, sigma), c.xs));
    });
    return c;
}

RowTerms rowTerms(int32_t quarter, int32_t y)
{
    RowTerms r{};
    r.fault = captureFault([&] {
        // The difference is taken in 64 bits so that no row index can wrap it;
        // times 90 it is still exact in the 64-bit significand.
        const Extended fromEquator = Extended(int64_t(quarter) - int64_t(y));
        // With quarter 2, row 1 gives 90 / 2 = 45 and row 3 gives −45.
        r.degrees = Dbl(Div(Mul(fromEquator, 90.0L), quarter));
        r.phi = Dbl(Mul(r.degrees, kRho));
        r.sinPhi = Sin(r.phi);
        r.cosPhi = Cos(r.phi);
        r.tanPhi = Tan(r.phi);
    });
    // Exact comparison works: row 0 gives Q × 90 / Q = 90, and row 2Q, present at width 6, gives
    // −90.
    r.northPole = r.fault == HeldFault::None && r.degrees == 90.0;
    r.southPole = r.fault == HeldFault::None && r.degrees == -90.0;
    return r;
}

} // namespace gyrelle
