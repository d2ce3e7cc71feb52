#pragma once
// The cheap way to the source positions: the angles' arc tangents in double
// precision, trusted only where they provably give the integers the exact
// mapping gives (the argument is in DoublePrecisionIndex.cpp). A pixel it
// cannot decide is left to the exact mapping.
//
// Only for setups where no pixel can fail (see pixelsCannotFail): the cheap
// path forms no faults of its own.
#include "platform/ExtendedMath.h"
#include "projection/MapToSource.h"
#include "projection/MappingSetup.h"
#include "projection/MappingTerms.h"

#include <cstdint>
#include <vector>

namespace gyrelle {

// The most columns one call handles.
inline constexpr int32_t kMaxIndexColumns = 64;

// A general-branch row's products with the tilt terms, formed in extended as
// the exact mapping forms them, then rounded to doubles.
struct DoubleRowTerms {
    double cosTerm; // dbl(cos phi × cosBeta)
    double sinTerm; // dbl(sin phi × sinBeta)
    double tanTerm; // dbl(tan phi × cosBeta)
    bool exact;     // a pole row taking its pole branch: no arc tangent, the exact mapping is as cheap
};

// What the cheap path needs for one setup: scales, margins and per-row terms.
struct DoublePlan {
    bool enabled = false; // false: the margins would eat most pixels, take the exact mapping
    double rowScale = 0;  // dbl(H / piX)
    double offset = 0;    // dbl(C)
    double quarter = 0;
    double columnMargin = 0;
    double rowMargin = 0;
    int32_t width = 0;
    int64_t wrapBase = 0; // a multiple of W a little below every cheap column value
    bool vectorDecide = false; // the vector row may take the integers in 32 bits
    std::vector<DoubleRowTerms> rows; // the rows the plan was made for, in order

    static DoublePlan make(const MappingSetup& setup, const std::vector<RowTerms>& rows);
};

// Lanes of one row across a run of columns: the inputs of the arc tangents,
// then the values before truncation and whether they decide the integers.
struct DoubleLanes {
    double sinLambda[kMaxIndexColumns];
    double cosLambda[kMaxIndexColumns];
    double sinCos[kMaxIndexColumns]; // dbl(sinBeta) × cosLambda in double
    double z[kMaxIndexColumns], rest[kMaxIndexColumns], e[kMaxIndexColumns]; // the scalar row's
    double column[kMaxIndexColumns], row[kMaxIndexColumns];
    uint8_t ok[kMaxIndexColumns];
};

// One general-branch row over the run of columns loadDoubleColumns last
// loaded into `lanes`: ok[i] says whether the cheap path decided pixel i,
// and where it did, column[i] and row[i] hold its source. Returns how many
// it decided.
using DoubleRowStage = int32_t (*)(const DoublePlan& plan, const DoubleRowTerms& row, int32_t count,
                                   DoubleLanes& lanes, int32_t* column, int32_t* rowOut);
int32_t doubleRowScalar(const DoublePlan& plan, const DoubleRowTerms& row, int32_t count, DoubleLanes& lanes,
                        int32_t* column, int32_t* rowOut);
// The same integers sixteen lanes at a time; needs a CPU with AVX2 and FMA.
int32_t doubleRowAvx2(const DoublePlan& plan, const DoubleRowTerms& row, int32_t count, DoubleLanes& lanes,
                      int32_t* column, int32_t* rowOut);
bool cpuHasAvx2(); // and FMA

// The source column of a decided value: Trunc, then the wrap against the
// plan's base; anything outside the expected range (none expected) takes the
// general wrap. Takes its fields as values: the caller stores integers, which
// could otherwise alias a plan's fields and make them be fetched per pixel.
inline int32_t wrapAgainstBase(int64_t k, int64_t base, int32_t width)
{
    int64_t m = k - base;
    if (m < 0 || m >= 4 * int64_t(width)) return wrapColumn(k, width);
    m = m >= width ? m - width : m;
    m = m >= width ? m - width : m;
    m = m >= width ? m - width : m;
    return static_cast<int32_t>(width - 1 - m);
}

// The column inputs of a run of columns, once per run.
void loadDoubleColumns(const MappingSetup& setup, const ColumnTerms* columns, int32_t count, DoubleLanes& lanes);

} // namespace gyrelle
