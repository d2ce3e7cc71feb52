/*
 * Builds the column and row terms for one point, passes them through textureAngles with the
 * setup's tilt, then scales the resulting longitude and latitude to texture pixels.
 */
#include "projection/UntruncatedMapping.h"

#include "projection/Constants.h"
#include "projection/MapToSource.h"

namespace gyrelle {

using namespace xm;

namespace {

// The column terms of MappingTerms.cpp with x not restricted to whole pixels.
ColumnTerms fractionalColumnTerms(double step, Extended sigma, Extended x)
{
    ColumnTerms c{};
    c.xs = Dbl(Mul(x, step));
    c.lambda = Dbl(Sub(Add(kTwoPiX, sigma), c.xs));
    c.cosLambda = Dbl(Cos(c.lambda));
    c.sinLambda = Dbl(Sin(c.lambda));
    // Nothing is caught here, so an exception from the steps above leaves at once instead of being
    // held.
    c.fault = HeldFault::None;
    return c;
}

// The row terms of MappingTerms.cpp with y not restricted to whole rows.
RowTerms fractionalRowTerms(int32_t quarter, Extended y)
{
    RowTerms r{};
    // With quarter 2048, y = 512 gives 67.5 degrees; y = 0 gives exactly 90 and y = 4096 exactly
    // −90, the values the pole flags test.
    r.degrees = Dbl(Div(Mul(Sub(Extended(quarter), y), 90.0L), quarter));
    r.phi = Dbl(Mul(r.degrees, kRho));
    r.sinPhi = Sin(r.phi);
    r.cosPhi = Cos(r.phi);
    r.tanPhi = Tan(r.phi);
    r.northPole = r.degrees == 90.0;
    r.southPole = r.degrees == -90.0;
    r.fault = HeldFault::None;
    return r;
}

} // namespace

UntruncatedSource untruncatedSource(const MappingSetup& setup, Extended x, Extended y)
{
    const MappingGeometry& g = setup.geometry;
    const TextureAngles angles = textureAngles(setup.tilt, fractionalColumnTerms(g.step, setup.sigma, x),
                                               fractionalRowTerms(g.quarter, y));
    UntruncatedSource s;
    s.columnSum = Add(Div(Mul(g.height, angles.longitude), kPiX), setup.offset);
    // An angle of kPiX spans g.height pixels: at height 4096, latitude kPiX / 4 lands 1024 rows
    // before g.quarter.
    s.row = Sub(g.quarter, Div(Mul(g.height, angles.latitude), kPiX));
    return s;
}

} // namespace gyrelle
