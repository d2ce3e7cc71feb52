#include "projection/AngleInputs.h"

#include "projection/Constants.h"

namespace gyrelle {

using namespace xm;

Extended projectionBeta(double latitude) { return Mul(latitude, kRho); }

double projectionSigma(Extended scroll) { return Dbl(Div(Mul(scroll, kPiX), 180.0L)); }

Extended projectionOffset(int32_t width, double longitude)
{
    return Div(Mul(width, longitude), 360.0L);
}

AngleInputs projectionAngleInputs(int32_t width, double latitude, double longitude, Extended scroll)
{
    // Only sigma can fault; form it first, as the command reaches it before the others matter.
    const double sigma = projectionSigma(scroll);
    return {projectionBeta(latitude), sigma, projectionOffset(width, longitude)};
}

// lon × W is an integer product. Formed in 64 bits it equals the 32-bit product
// wherever that one fits, and stays exact for widths where it would not.
static Extended wholeProduct(int32_t a, int32_t b) { return Extended(int64_t(a) * int64_t(b)); }

Extended coarseBeta(int32_t latitude) { return Mul(latitude, kRho); }
Extended coarseSigma(int32_t scroll) { return Mul(scroll, kRho); }
Extended coarseOffset(int32_t width, int32_t longitude)
{
    return Div(wholeProduct(longitude, width), 360.0L);
}

AngleInputs coarseAngleInputs(int32_t width, int32_t latitude, int32_t longitude, int32_t scroll)
{
    return {coarseBeta(latitude), coarseSigma(scroll), coarseOffset(width, longitude)};
}

Extended fineBeta(int32_t latitudeTenths) { return Div(Mul(latitudeTenths, kRho), 10.0L); }
Extended fineSigma(int32_t scrollTenths) { return Div(Mul(scrollTenths, kRho), 10.0L); }
Extended fineOffset(int32_t width, int32_t longitudeTenths)
{
    return Div(wholeProduct(longitudeTenths, width), 3600.0L);
}

AngleInputs fineAngleInputs(int32_t width, int32_t latitudeTenths, int32_t longitudeTenths,
                            int32_t scrollTenths)
{
    return {fineBeta(latitudeTenths), fineSigma(scrollTenths), fineOffset(width, longitudeTenths)};
}

} // namespace gyrelle
