// Why the cheap path gives the exact mapping's integers.
//
// For the general branch the exact mapping computes, per pixel,
//   d = dbl((sinBeta × cosLambda) − (tan phi × cosBeta)),   E = dbl(eps + d),
//   z = ((cos phi × cosBeta) × cosLambda) + (sin phi × sinBeta),   R = max(0, 1 − z × z),
//   lat′ = dbl(atan2(z, sqrt R)),   lon′ = dbl(atan2(sinLambda, E)) (+ 2 piX when < 0),
//   column value a + C = (H × lon′) / piX + C,   row value Q − (H × lat′) / piX,
// in extended, and truncates the two values. The cheap path forms the row's
// three products in extended as the exact mapping does and rounds them to
// doubles (c, s, t; sinBeta too, as b), then per pixel, in double,
//   z″ = c × cosLambda + s,   R″ = max(0, 1 − z″ × z″),   E″ = (b × cosLambda − t) + dbl(eps),
// and takes the square root and both arc tangents in double precision with
// FastArcTan2 (or its vector form, whose lanes give the very same doubles).
// It trusts no pixel whose R″ is 2^-15 or less: there X = sqrt(1 − z″²), the
// cosine of the turned altitude, is below about 2^-7.5 and the bounds below
// would not hold (a cap of about 0.3° round the turned sky's pole).
//
// Error of the angles. All the products' factors are sines and cosines, so
// |c|, |s|, |b| ≤ 1 and |cosLambda| ≤ 1; each rounding is relative 2^-53.
//   Latitude: z″ lies within 4 roundings, 2^-51, of the exact z (itself
//   within 2^-63 of the same sum); R″ within 2^-52 of 1 − z″², so sqrt R″
//   within 2^-52 / X + 2^-53 of X. The arc tangent moves by at most its
//   arguments' moves (|d theta| ≤ (|x dy| + |y dx|) / (x² + y²), the point
//   lying on the unit circle), and asin moves by at most dz / X: together
//   within 2^-50 / X + 2^-52 / X + 2^-52 < 2^-42 of the exact path's angle,
//   whose own roundings add 2^-53 (its atan2 of extended arguments within
//   its last bit, then half an ulp of a double below 4).
//   Longitude: with A = sinBeta × cosLambda and T = tan phi × cosBeta, E″
//   lies within 2^-50 (|A| + |T|) of the exact E, and |A| + |T| ≤ 1 + |tan
//   phi| ≤ sqrt 2 / cos phi. The point (sinLambda, E) lies at distance X /
//   cos phi from 0 (it is the turned direction's horizontal part, divided by
//   cos phi), and atan2 moves by at most the move of its arguments over that
//   distance: 2^-49.5 / X < 2^-42, plus the exact path's 2^-53. Where the
//   row's tangent is infinite both paths take E = −inf and give ±pi alike.
// FastArcTan2 is within 2^-40 of atan2 (FastAngles.h). The normalisation adds
// 2 pi (piX in the exact path, its double in ours): at most 2^-50 more. Hence
// both angles of the cheap path lie within 2^-39 of the exact ones, provided
// both sides take the same side of the normalisation: atan2 and FastArcTan2
// both carry the sign of sinLambda, and only a result that is zero or
// underflows could lose it, so the cheap path gives up whenever |lon| < 2^-30.
//
// Error of the values. The exact path's values carry at most three roundings
// of 2^-64 on magnitudes below 2H + |C| + Q + 1. Ours use k = dbl(H / piX) and
// dbl(C): ((lon × k) + dbl(C)) and (Q − lat × k), at most four roundings of
// 2^-53 on the same magnitudes. The angle error of 2^-39 moves a value by at
// most H × 2^-39 / pi < H × 2^-40. Together:
//   |column value − exact| < H × 2^-40 + (2H + |C| + 1) × 2^-50,
//   |row value − exact|    < H × 2^-40 + (2H + Q + 1) × 2^-50.
// The margins are 16 times these. When the cheap value lies farther than its
// margin from every integer, the exact value lies strictly between the same
// two integers, and Trunc gives the same result (Trunc is constant between
// consecutive integers on either side of 0). Otherwise, and in a pole row
// that takes its pole branch (which needs no arc tangent anyway), the pixel
// takes the exact mapping. Nothing above asks more of the row than the general
// branch: a pole row whose tilt lies on the other side takes the cheap path
// like any other.
//
// The vector row forms z″, R″, E″ and the values with the same operations as
// the scalar row, unfused, sixteen lanes at a time; only its arc tangents fuse
// the series' steps, within the same bound (FastAngles.h). The argument holds
// for both, though a lane's doubles may differ from the scalar row's in their
// last bits; the integers they decide are the exact mapping's either way.
#include "projection/DoublePrecisionIndex.h"

#include "projection/Constants.h"
#include "projection/FastAngles.h"
#include "projection/MapToSource.h"

#include <cmath>
#include <immintrin.h>

namespace gyrelle {

DoublePlan DoublePlan::make(const MappingSetup& setup, const std::vector<RowTerms>& rows)
{
    DoublePlan plan;
    const double h = setup.geometry.height;
    const double absC = double(fabsl(setup.offset));
    plan.columnMargin = 16 * (h * 0x1p-40 + (2 * h + absC + 1) * 0x1p-50);
    plan.rowMargin = 16 * (h * 0x1p-40 + (2 * h + setup.geometry.quarter + 1) * 0x1p-50);
    // Past this the margins eat most pixels; the plain mapping is then cheaper.
    if (!(plan.columnMargin < 0x1p-8 && plan.rowMargin < 0x1p-8)) return plan;
    plan.enabled = true;
    plan.rowScale = double(Extended(setup.geometry.height) / kPiX);
    plan.offset = double(setup.offset);
    plan.quarter = setup.geometry.quarter;
    plan.width = setup.geometry.width;
    // The cheap column values lie within a hair of [dbl(C), dbl(C) + 2H] (lon
    // in [0, 2 pi], times H / pi, plus dbl(C)). This base, a multiple of W,
    // lies within 2W below trunc(dbl(C)) − 2, so the integers less the base
    // lie in [0, 3W + 4), below 4W as W ≥ 4: the wrap needs at most three
    // subtractions instead of a 64-bit division.
    const int64_t width = plan.width;
    plan.wrapBase = (static_cast<int64_t>(plan.offset) - 2) / width * width - width;
    // The vector row truncates and wraps in 32 bits: every column value, the
    // base and 4W must lie well inside that range.
    plan.vectorDecide = std::fabs(plan.offset) + 2 * h + 8.0 * double(width) < 0x1p30;
    const TiltTerms& tilt = setup.tilt;
    plan.rows.reserve(rows.size());
    for (const RowTerms& r : rows) {
        const bool poleBranch = (r.northPole && tilt.beta >= 0) || (r.southPole && tilt.beta <= 0);
        plan.rows.push_back({double(r.cosPhi * tilt.cosBeta), double(r.sinPhi * tilt.sinBeta),
                             double(r.tanPhi * tilt.cosBeta), poleBranch});
    }
    return plan;
}

namespace {

// Where 1 − z² lies below this (within about 0.3° of the turned sky's pole)
// the argument above does not hold: the pixel takes the exact mapping.
constexpr double kRestFloor = 0x1p-15;

// One lane of the value stage. Written so that a NaN fails every test.
inline void doubleValue(DoubleLanes& s, const DoublePlan& plan, int32_t i)
{
    constexpr double kTwoPiD = 6.283185307179586;
    const double lat = fast::FastArcTan2(s.z[i], std::sqrt(s.rest[i]));
    const double lon0 = fast::FastArcTan2(s.sinLambda[i], s.e[i]);
    const double lon = lon0 < 0 ? lon0 + kTwoPiD : lon0;
    const double cv = lon * plan.rowScale + plan.offset;
    const double rv = plan.quarter - lat * plan.rowScale;
    const double cf = std::floor(cv), rf = std::floor(rv);
    const bool good = s.rest[i] > kRestFloor && std::fabs(lon0) > 0x1p-30 && cv - cf > plan.columnMargin
                      && (cf + 1) - cv > plan.columnMargin && rv - rf > plan.rowMargin && (rf + 1) - rv > plan.rowMargin;
    s.ok[i] = good;
    s.column[i] = cv;
    s.row[i] = rv;
}

// Lanes `from` … count − 1 of the scalar row: the three row terms per lane, the
// value stage lane by lane, then the decided lanes' integers. Returns how
// many it decided.
int32_t doubleRowLanes(const DoublePlan& plan, const DoubleRowTerms& row, int32_t from, int32_t count,
                       DoubleLanes& lanes, int32_t* column, int32_t* rowOut)
{
    // Plain double operations, each rounded (no fused multiply-add).
    const double cosTerm = row.cosTerm, sinTerm = row.sinTerm, tanTerm = row.tanTerm;
    const double epsilon = double(kEpsilon);
    for (int32_t i = from; i < count; ++i) {
        const double z = cosTerm * lanes.cosLambda[i] + sinTerm;
        const double rest = 1.0 - z * z;
        lanes.z[i] = z;
        lanes.rest[i] = rest < 0 ? 0.0 : rest;
        lanes.e[i] = (lanes.sinCos[i] - tanTerm) + epsilon;
    }
    for (int32_t i = from; i < count; ++i) doubleValue(lanes, plan, i);
    const int64_t base = plan.wrapBase;
    const int32_t width = plan.width;
    int32_t decided = 0;
    for (int32_t i = from; i < count; ++i) {
        if (!lanes.ok[i]) continue;
        ++decided;
        column[i] = wrapAgainstBase(static_cast<int64_t>(lanes.column[i]), base, width);
        rowOut[i] = static_cast<int32_t>(static_cast<int64_t>(lanes.row[i]));
    }
    return decided;
}

} // namespace

int32_t doubleRowScalar(const DoublePlan& plan, const DoubleRowTerms& row, int32_t count, DoubleLanes& lanes,
                        int32_t* column, int32_t* rowOut)
{
    return doubleRowLanes(plan, row, 0, count, lanes, column, rowOut);
}

// The same row sixteen lanes at a time: the row terms, the value stage and
// the integers all in vectors. Four vectors per step, so that
// eight chains of the arc tangent series hide each other's latency. The
// integers are taken in 32 bits where the plan allows it (vectorDecide), and
// a lane whose column lies outside the wrap's expected range is left
// undecided (none is expected); the lanes past the last multiple of 16 go
// one by one.
__attribute__((target("avx2,fma"))) int32_t doubleRowAvx2(const DoublePlan& plan, const DoubleRowTerms& row,
                                                       int32_t count, DoubleLanes& s, int32_t* column,
                                                       int32_t* rowOut)
{
    constexpr int V = 4; // vectors per step
    const __m256d twoPi = _mm256_set1_pd(6.283185307179586);
    const __m256d scale = _mm256_set1_pd(plan.rowScale), offset = _mm256_set1_pd(plan.offset);
    const __m256d quarter = _mm256_set1_pd(plan.quarter);
    const __m256d cm = _mm256_set1_pd(plan.columnMargin), rm = _mm256_set1_pd(plan.rowMargin);
    const __m256d one = _mm256_set1_pd(1.0), tiny = _mm256_set1_pd(0x1p-30);
    const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
    const __m256d restFloor = _mm256_set1_pd(kRestFloor);
    const __m256d cosTerm = _mm256_set1_pd(row.cosTerm), sinTerm = _mm256_set1_pd(row.sinTerm);
    const __m256d tanTerm = _mm256_set1_pd(row.tanTerm), epsilon = _mm256_set1_pd(double(kEpsilon));
    const bool vectorDecide = plan.vectorDecide;
    const __m128i base = _mm_set1_epi32(int32_t(plan.wrapBase));
    const __m128i width = _mm_set1_epi32(plan.width), widthLess1 = _mm_set1_epi32(plan.width - 1);
    const __m128i fourWidth = _mm_set1_epi32(vectorDecide ? 4 * plan.width : 0);
    int32_t decided = 0;
    int32_t i = 0;
    for (; i + 4 * V <= count; i += 4 * V) {
        __m256d y[2 * V], x[2 * V], angle[2 * V], rest[V]; // latitudes first, then longitudes
        for (int k = 0; k < V; ++k) {
            const int32_t at = i + 4 * k;
            const __m256d z = _mm256_add_pd(_mm256_mul_pd(cosTerm, _mm256_loadu_pd(s.cosLambda + at)), sinTerm);
            rest[k] = _mm256_max_pd(_mm256_sub_pd(one, _mm256_mul_pd(z, z)), zero);
            y[k] = z;
            x[k] = _mm256_sqrt_pd(rest[k]);
            y[V + k] = _mm256_loadu_pd(s.sinLambda + at);
            x[V + k] = _mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(s.sinCos + at), tanTerm), epsilon);
        }
        fast::FastArcTan2x4<2 * V>(y, x, angle);
        for (int k = 0; k < V; ++k) {
            const int32_t at = i + 4 * k;
            const __m256d lat = angle[k], lon0 = angle[V + k];
            const __m256d below = _mm256_cmp_pd(lon0, zero, _CMP_LT_OQ);
            const __m256d lon = _mm256_blendv_pd(lon0, _mm256_add_pd(lon0, twoPi), below);
            const __m256d cv = _mm256_add_pd(_mm256_mul_pd(lon, scale), offset);
            const __m256d rv = _mm256_sub_pd(quarter, _mm256_mul_pd(lat, scale));
            const __m256d cf = _mm256_floor_pd(cv), rf = _mm256_floor_pd(rv);
            __m256d good = _mm256_cmp_pd(_mm256_andnot_pd(sign, lon0), tiny, _CMP_GT_OQ);
            good = _mm256_and_pd(good, _mm256_cmp_pd(rest[k], restFloor, _CMP_GT_OQ));
            good = _mm256_and_pd(good, _mm256_cmp_pd(_mm256_sub_pd(cv, cf), cm, _CMP_GT_OQ));
            good = _mm256_and_pd(good, _mm256_cmp_pd(_mm256_sub_pd(_mm256_add_pd(cf, one), cv), cm, _CMP_GT_OQ));
            good = _mm256_and_pd(good, _mm256_cmp_pd(_mm256_sub_pd(rv, rf), rm, _CMP_GT_OQ));
            good = _mm256_and_pd(good, _mm256_cmp_pd(_mm256_sub_pd(_mm256_add_pd(rf, one), rv), rm, _CMP_GT_OQ));
            if (vectorDecide) {
                // Trunc in 32 bits, then the wrap against the plan's base.
                __m128i m = _mm_sub_epi32(_mm256_cvttpd_epi32(cv), base);
                const __m128i inRange = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), m),
                                                         _mm_cmpgt_epi32(fourWidth, m));
                for (int n = 0; n < 3; ++n)
                    m = _mm_sub_epi32(m, _mm_and_si128(_mm_cmpgt_epi32(m, widthLess1), width));
                good = _mm256_and_pd(good, _mm256_castsi256_pd(_mm256_cvtepi32_epi64(inRange)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(column + at), _mm_sub_epi32(widthLess1, m));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rowOut + at), _mm256_cvttpd_epi32(rv));
            } else {
                _mm256_storeu_pd(s.column + at, cv);
                _mm256_storeu_pd(s.row + at, rv);
            }
            const int bits = _mm256_movemask_pd(good);
            decided += __builtin_popcount(unsigned(bits));
            for (int j = 0; j < 4; ++j) s.ok[at + j] = uint8_t((bits >> j) & 1);
            if (!vectorDecide)
                for (int j = 0; j < 4; ++j)
                    if ((bits >> j) & 1) {
                        column[at + j] = wrapAgainstBase(static_cast<int64_t>(s.column[at + j]), plan.wrapBase, plan.width);
                        rowOut[at + j] = static_cast<int32_t>(static_cast<int64_t>(s.row[at + j]));
                    }
        }
    }
    return decided + doubleRowLanes(plan, row, i, count, s, column, rowOut);
}

bool cpuHasAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

void loadDoubleColumns(const MappingSetup& setup, const ColumnTerms* columns, int32_t count, DoubleLanes& lanes)
{
    const double sinBeta = double(setup.tilt.sinBeta);
    for (int32_t i = 0; i < count; ++i) {
        lanes.cosLambda[i] = columns[i].cosLambda;
        lanes.sinCos[i] = sinBeta * columns[i].cosLambda;
        lanes.sinLambda[i] = columns[i].sinLambda;
    }
}

} // namespace gyrelle
