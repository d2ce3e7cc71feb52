/*
 * Turns the terms of an output column and row into a texture pixel by rotating a direction on the
 * sphere. textureAngles yields latitude and longitude, and preMap scales them into an offset-free
 * column sum and a truncated row. Faults stay as values in the PreMap until finishMap adds the
 * offset and raises them.
 */
#include "projection/MapToSource.h"

#include "projection/Constants.h"

namespace gyrelle {

using namespace xm;

Extended rotatedSine(const TiltTerms& tilt, const ColumnTerms& column, const RowTerms& row)
{
    return Add(Mul(Mul(row.cosPhi, tilt.cosBeta), column.cosLambda), Mul(row.sinPhi, tilt.sinBeta));
}

Extended poleSafeArcSin(Extended z)
{
    Extended rest = Sub(1.0L, Mul(z, z));
    if (rest < 0) rest = 0; // |z| a rounding hair above 1: the pixel sits on the pole
    return ArcTan2(z, Sqrt(rest));
}

TextureAngles textureAngles(const TiltTerms& tilt, const ColumnTerms& column, const RowTerms& row)
{
    TextureAngles t;
    // At phi = +90 degrees the general sine reduces to sinBeta, hence latitude beta; a negative
    // beta still takes the general branch.
    if (row.northPole && tilt.beta >= 0) {
        t = {Dbl(tilt.beta), kPiD};
    } else if (row.southPole && tilt.beta <= 0) {
        t = {Dbl(-tilt.beta), 0.0};
    } else {
        // Rounded to double before kEpsilon is added in extended; merging the two steps would
        // change the rounding.
        const double d = Dbl(Sub(Mul(tilt.sinBeta, column.cosLambda), Mul(row.tanPhi, tilt.cosBeta)));
        t.latitude = Dbl(poleSafeArcSin(rotatedSine(tilt, column, row)));
        t.longitude = Dbl(ArcTan2(column.sinLambda, Add(kEpsilon, d)));
    }
    // The arctangent never goes below −pi, so one turn is enough.
    if (t.longitude < 0) t.longitude = Dbl(Add(kTwoPiX, t.longitude));
    return t;
}

PreMap preMap(const MappingGeometry& geometry, const TiltTerms& tilt, const ColumnTerms& column,
              const RowTerms& row)
{
    PreMap pre;
    // A column fault hides a row fault when both are held.
    if (column.fault != HeldFault::None) {
        pre.fault = column.fault;
        return pre;
    }
    if (row.fault != HeldFault::None) {
        pre.fault = row.fault;
        return pre;
    }
    TextureAngles angles{};
    pre.fault = captureFault([&] {
        angles = textureAngles(tilt, column, row);
        // A longitude of pi gives a base equal to geometry.height.
        pre.columnBase = Div(Mul(geometry.height, angles.longitude), kPiX);
    });
    if (pre.fault != HeldFault::None) return pre;
    // Held apart from pre.fault so that columnBase stays usable and a column truncation fault can
    // still come first.
    pre.rowFault = captureFault([&] {
        const int64_t row64 =
            Trunc(Sub(geometry.quarter, Div(Mul(geometry.height, angles.latitude), kPiX)));
        pre.row = static_cast<int32_t>(row64); // only the low 32 bits are used
    });
    return pre;
}

SourcePixel MapToSource(const MappingSetup& setup, int32_t x, int32_t y)
{
    return mapWithTerms(setup, columnTerms(setup.geometry.step, setup.sigma, x),
                        rowTerms(setup.geometry.quarter, y));
}

SourcePixel MapToSource(int32_t x, int32_t y, int32_t width, Extended beta, Extended sigma,
                        Extended offset)
{
    return MapToSource(MappingSetup::from(mappingGeometry(width), {beta, sigma, offset}), x, y);
}

} // namespace gyrelle
