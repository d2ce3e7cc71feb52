#include "projection/FailingPixels.h"

#include "projection/MapToSource.h"

#include <cmath>

namespace gyrelle {

// What can fail where, for a setup with a double sigma and a beta that is the
// product of a double and rho (the projection's angle inputs):
//   - W ≤ 3: every row's terms hold a division fault (Q = 0).
//   - Column terms fault only for a sigma beyond the double range: never here,
//     but a column that holds one fails at its first pixel.
//   - The pole branches store dbl(±beta); |beta| ≤ DBL_MAX × rho fits a double.
//     All other arithmetic before the truncations works on values far inside
//     the extended range (|tan phi| < 2^54, everything else within 2 pi · 2^31).
//   - The column sum a + C: lon′ lies in [0, 6.283185307179586] (at most 2 piX),
//     so a = (H × lon′) / piX ≤ 2H, times at most two roundings of 2^-64:
//     |a + C| ≤ 2H + |C| + 1 after rounding. Trunc fails only at 2^63 or
//     beyond, so |C| + 2H + 2 < 2^62 rules it out with room to spare.
//   - The row value Q − (H × lat′) / piX: the general branch gives |lat′| ≤ pi/2,
//     so |value| ≤ Q + H; the pole branches give |lat′| = |dbl(beta)| ≤
//     |beta|(1 + 2^-53), so |value| ≤ Q + H(|beta| + 1) + 1 after rounding.
//     Q + H(|beta| + 1) + 2 < 2^62 rules it out. Only the rows whose latitude
//     is exactly ±90° (row 0, and row 2Q) can take a pole branch.
//   - The ArcSin domain: a rounding hair beyond ±1 is taken as the pole, so
//     nothing fails there.
namespace {

constexpr Extended kLimit = 0x1p62L;

bool columnSumCannotFail(const MappingSetup& setup)
{
    return fabsl(setup.offset) + 2 * Extended(setup.geometry.height) + 2 < kLimit;
}

bool poleRowValueCannotFail(const MappingSetup& setup)
{
    const Extended h = setup.geometry.height, q = setup.geometry.quarter;
    return q + h * (fabsl(setup.tilt.beta) + 1) + 2 < kLimit;
}

} // namespace

bool noPixelCanFail(const MappingSetup& setup)
{
    return setup.geometry.width >= 4 && columnSumCannotFail(setup) && poleRowValueCannotFail(setup);
}

void raiseFirstFaultInRows(const MappingSetup& setup, int32_t x, int32_t firstRow, int32_t endRow)
{
    if (firstRow >= endRow) return;
    const ColumnTerms column = columnTerms(setup.geometry.step, setup.sigma, x);
    const int32_t quarter = setup.geometry.quarter;
    auto map = [&](int32_t y) { mapWithTerms(setup, column, rowTerms(quarter, y)); };
    if (column.fault != HeldFault::None || quarter == 0 || !columnSumCannotFail(setup)) {
        // Any pixel may fail: the first one that does is found by mapping them
        // in order. With faulty column or row terms that is the first.
        for (int32_t y = firstRow; y < endRow; ++y) map(y);
        return;
    }
    if (poleRowValueCannotFail(setup)) return;
    // Only the pole rows' values can leave the integer range; every other
    // pixel maps, so these two are the only ones that can be first to fail.
    for (const int32_t y : {0, 2 * quarter})
        if (y >= firstRow && y < endRow) map(y);
}

} // namespace gyrelle
