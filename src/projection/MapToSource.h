#pragma once
// MapToSource: from an output pixel to the texture pixel whose colour it takes.
//
// The mapping runs in stages so that callers can form each stage as rarely as
// its inputs change, without touching a single rounding:
//
//   columnTerms(x), rowTerms(y)            per column / per row      (MappingTerms.h)
//   preMap(geometry, tilt, column, row)    everything but the offset C
//   finishMap(pre, C, W)                   column = wrapColumn(Trunc(a + C), W), and the row
//
// The offset C enters only as the last addend of the column sum: the column is
// Trunc(((H × lon′) / piX) + C), so with a = (H × lon′) / piX kept in extended,
// Trunc(a + C) is that very sum, rounded once, in the same order. A pre-map can
// therefore be formed once per (latitude, scroll, pixel) and finished for any
// number of longitudes.
//
// Faults keep the order of the straight evaluation: anything before the column
// sum, then the column truncation, then the row truncation. Stages hold their
// faults and finishMap raises them in that order, so a pre-map formed ahead of
// time fails at exactly the pixel or candidate where the plain mapping would.
#include "platform/ExtendedMath.h"
#include "projection/HeldFault.h"
#include "projection/MappingSetup.h"
#include "projection/MappingTerms.h"

#include <cstdint>

namespace gyrelle {

struct SourcePixel {
    int32_t column;
    int32_t row;
    friend bool operator==(const SourcePixel&, const SourcePixel&) = default;
};

// Where the output pixel lands on the texture sphere, in radians, with the
// longitude already brought into 0 … 2 piX.
struct TextureAngles {
    double latitude;  // lat′
    double longitude; // lon′
};

// The sine of the texture latitude in the general rotation, kept extended:
// ((Cos(phi) × cosBeta) × cosLambda) + (Sin(phi) × sinBeta). Rounding can carry
// it a hair beyond ±1 for a pixel that lands exactly on a texture pole.
Extended rotatedSine(const TiltTerms& tilt, const ColumnTerms& column, const RowTerms& row);

// ArcTan2(z, Sqrt(1 − z × z)), except that a negative 1 − z × z (only ever a
// rounding artefact at a pole) counts as 0, giving ±pi/2 instead of a fault.
Extended poleSafeArcSin(Extended z);

// The branch (north pole, south pole, general rotation) and the longitude
// normalisation. Throws only on a tilt beyond the double range at a pole row.
TextureAngles textureAngles(const TiltTerms& tilt, const ColumnTerms& column, const RowTerms& row);

struct PreMap {
    Extended columnBase = 0;           // a = (H × lon′) / piX
    int32_t row = 0;                   // Trunc(Q − ((H × lat′) / piX)), low 32 bits
    HeldFault fault = HeldFault::None; // met before the column sum
    HeldFault rowFault = HeldFault::None; // met at the row truncation, after the column
};

// Never throws; faults are held in the result.
PreMap preMap(const MappingGeometry& geometry, const TiltTerms& tilt, const ColumnTerms& column,
              const RowTerms& row);

// The remainder takes the sign of k; a negative one is moved up by W, and the
// texture is read mirrored. Needs width ≥ 1.
inline int32_t wrapColumn(int64_t k, int32_t width)
{
    int64_t m = k % width;
    if (m < 0) m += width;
    return static_cast<int32_t>(width - 1 - m);
}

inline int32_t sourceColumn(Extended columnBase, Extended offset, int32_t width)
{
    return wrapColumn(xm::Trunc(xm::Add(columnBase, offset)), width);
}

inline SourcePixel finishMap(const PreMap& pre, Extended offset, int32_t width)
{
    raiseIfFault(pre.fault);
    const int32_t column = sourceColumn(pre.columnBase, offset, width);
    raiseIfFault(pre.rowFault);
    return {column, pre.row};
}

// The mapping from terms already formed for the pixel's column and row.
inline SourcePixel mapWithTerms(const MappingSetup& setup, const ColumnTerms& column,
                                const RowTerms& row)
{
    return finishMap(preMap(setup.geometry, setup.tilt, column, row), setup.offset,
                     setup.geometry.width);
}

SourcePixel MapToSource(const MappingSetup& setup, int32_t x, int32_t y);

// Everything formed from scratch: the column step (W = 0 faults here), the
// tilt terms, then the pixel.
SourcePixel MapToSource(int32_t x, int32_t y, int32_t width, Extended beta, Extended sigma,
                        Extended offset);

} // namespace gyrelle
