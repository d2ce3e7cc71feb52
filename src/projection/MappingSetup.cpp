/*
 * Turns the texture width and the parsed angles into the values all pixels share.
 */
#include "projection/MappingSetup.h"

#include "projection/Constants.h"

namespace gyrelle {

using namespace xm;

double ColumnStep(int32_t width) { return Dbl(Div(kTwoPiX, width)); }

MappingGeometry mappingGeometry(int32_t width, double step)
{
    // Integer division drops remainders: width 7 gives height 3 and quarter 1, widths 1 to 3 give
    // quarter 0.
    return {width, width / 2, width / 4, step};
}

MappingGeometry mappingGeometry(int32_t width) { return mappingGeometry(width, ColumnStep(width)); }

TiltTerms tiltTerms(Extended beta) { return {beta, Dbl(Sin(beta)), Dbl(Cos(beta))}; }

MappingSetup MappingSetup::from(const MappingGeometry& geometry, const AngleInputs& inputs)
{
    return {geometry, tiltTerms(inputs.beta), inputs.sigma, inputs.offset};
}

} // namespace gyrelle
