#pragma once
// The cheapest way to the source positions: the double-precision stage's
// values at knots every K columns of a row, and quadratic interpolation
// between them, trusted only where a bound on the interpolation's error
// proves the integers the exact mapping gives (the bound and its proof are in
// InterpolatedIndex.cpp). A pixel it cannot decide goes on to the
// double-precision stage, and from there to the exact mapping.
//
// Like the double-precision stage, only for setups where no pixel can fail,
// and only on a CPU with AVX2 and FMA.
#include "projection/DoublePrecisionIndex.h"
#include "projection/MappingSetup.h"
#include "projection/MappingTerms.h"

#include <cstdint>
#include <vector>

namespace gyrelle {

// Rows whose knots are formed together, so that the knots' arc tangents fill
// whole vectors.
inline constexpr int32_t kKnotRows = 8;
// Knots of one run: at least 4 columns apart, the run's last knot included.
inline constexpr int32_t kMaxKnots = kMaxIndexColumns / 4 + 1;

struct InterpolationPlan {
    bool enabled = false;
    int32_t spacing = 0;     // K, a power of two: columns between knots; a segment spans 2K
    double cubeScale = 0;    // γ · k · (K s)³ (bound of the interpolation's error per unit of M3)
    double columnSlack = 0;  // what the knots, the pixel and the arithmetic add on columns
    double rowSlack = 0;     // the same on rows
    double turn = 0;         // dbl(2 pi) × k: a whole turn in column values
    double lonSlack = 0;     // column values this near a whole turn are left alone
    double halfStep = 0;     // K s / 2: how far a pixel lies from its nearest knot, in radians
    std::vector<double> cosPhi; // per plan row: an upper bound on cos phi, 0 where the row is not interpolated

    // From the double-precision plan made for the same rows.
    static InterpolationPlan make(const MappingSetup& setup, const DoublePlan& cheap, const std::vector<RowTerms>& rows);
};

// The knot columns of one run: their columns' inputs of the double-precision stage.
struct KnotColumns {
    int32_t count = 0; // knots in the run
    double cosLambda[kMaxKnots];
    double sinLambda[kMaxKnots];
    double sinCos[kMaxKnots]; // dbl(sinBeta) × cosLambda
};

// Knot lanes of a block, rounded up to whole groups of sixteen.
inline constexpr int32_t kKnotLanes = (kKnotRows * kMaxKnots + 15) / 16 * 16;

// The knots' values for up to kKnotRows consecutive rows.
struct KnotBlock {
    int32_t firstRow = -1; // plan row index of its first row; −1: none formed
    int32_t rows = 0;
    double column[kKnotLanes]; // the column value before truncation, row-major
    double row[kKnotLanes];
    double rho[kKnotLanes]; // sqrt(max(0, 1 − z²)): the cosine of the turned latitude

    bool holds(int32_t at) const { return firstRow >= 0 && at >= firstRow && at < firstRow + rows; }
};

// Forms the knots of plan rows first … first + rows − 1 (rows ≤ kKnotRows);
// `rowTerms` is the double plan's rows, indexed by plan row.
void formKnots(const DoublePlan& cheap, const DoubleRowTerms* rowTerms, const KnotColumns& knots, int32_t first,
               int32_t rows, KnotBlock& block);

// One row over `count` columns (at most 64): where the bound proves them,
// column[i] and row[i] take the integers and bit i of the result is set;
// `decided` counts the bits.
// `at` is the row's plan index (its knots must be in `block`).
uint64_t interpolateRow(const DoublePlan& cheap, const InterpolationPlan& plan, const KnotBlock& block, int32_t at,
                        int32_t knots, int32_t count, int32_t* column, int32_t* row, int32_t& decided);

// The bound on |interpolated − exact| for one segment, in column and row values;
// negative when the segment cannot be interpolated. For tests.
struct SegmentBound {
    double column;
    double row;
};
SegmentBound segmentBound(const InterpolationPlan& plan, double cosPhi, double rho0, double rho1, double rho2);

} // namespace gyrelle
