// Why the interpolated values give the exact mapping's integers.
//
// The model. Along an output row (phi fixed, cos phi = c > 0, that is every
// row but the two pole rows and those beyond them) the hour angle of column x
// is lambda(x) = (2 piX + sigma) − x s, s the column step. With exact sines
// and cosines of the row's phi and of beta, the turned direction is
//   v(lambda) = A cos lambda + B sin lambda + D,
//   A = (sinBeta c, 0, cosBeta c), B = (0, c, 0), D = (−cosBeta sin phi, 0, sinBeta sin phi),
// A, B and D pairwise orthogonal, |A| = |B| = c, so v runs round a circle on
// the unit sphere and every derivative of it, v′, v″, v‴ = −v′, …, has length
// c. The exact mapping's angles are those of v: lon′ = arg(v0 + i v1) (its
// atan2(sin lambda, eps + d) is that angle, the vector scaled by 1 / c, up to
// the eps) and lat′ = asin v2. Write rho = |(v0, v1)| = cos lat′.
//
// Third derivatives in lambda. With w = v0 + i v1 (|w^(k)| ≤ c) and
// lon′ = Im log w:
//   (log w)‴ = w‴/w − 3 w′w″/w² + 2 (w′/w)³,   |lon′‴| ≤ c/rho + 3c²/rho² + 2c³/rho³.
// With z = v2, asin‴ = (1 + 2z²) / rho⁵, asin″ = z / rho³, asin′ = 1 / rho, and
// |z′| ≤ rho |v′| = rho c (the gradient of the height on the unit sphere has
// length rho), |z″| ≤ c, z‴ = −z′:
//   lat′‴ = asin‴ z′³ + 3 asin″ z′ z″ + asin′ z‴,   |lat′‴| ≤ 3c³/rho² + 3c²/rho² + c.
// These hold with rho the least value of cos lat′ over the span. cos lat′
// moves by at most |v′| = c per radian, and every pixel of a segment lies
// within K/2 columns, K s / 2 radians, of one of its three knots, so
//   rho ≥ min(rho at the knots) − c K s / 2
// (the knots' rho is taken from the double-precision stage's sqrt(R″), within
// 2^-50 of the true one; 2^-30 more is taken off). Segments with rho below
// 2^-6 (within about 1° of the turned sky's pole) are not interpolated.
//
// Interpolation error. A segment is 2K columns with knots at its first
// column, K columns on and 2K columns on (the last may lie past the run or
// the image: the mapping is the same formula there). Quadratic interpolation
// through three points h apart is off by at most
//   max|f‴| / 6 × max|(x − x0)(x − x0 − h)(x − x0 − 2h)| = max|f‴| × h³ / (9 √3)
// on [x0, x0 + 2h]; 1/(9 √3) < γ = 0.0642. In columns, f(x) = k lon′(lambda(x))
// + C (k = H / piX) or Q − k lat′(lambda(x)), so |d³f/dx³| = k s³ |angle‴| and
//   |interpolated − model| ≤ γ k (K s)³ M3,
// M3 the bound above on |lon′‴| or |lat′‴| (cubeScale × M3 in the code).
//
// What else differs:
//   - The knots are the double-precision stage's values, within
//     e = H 2^-40 + (2H + |C| + 1) 2^-50 of the exact mapping's (the margin of
//     DoublePrecisionIndex.cpp is 16 e); the interpolant moves by at most 1.25
//     times its knots' moves (the Lebesgue constant of three equidistant points).
//   - The exact mapping's own values lie within e of the model: it reads
//     lambda rounded to a double (|sigma| ≤ 64 is asked, so within 2^-45 of
//     the line above), its sine and cosine rounded, the row's and the tilt's
//     sines and cosines rounded, its own roundings; each moves v by at most
//     2^-44 and the angles by that over rho ≥ 2^-6: H 2^-40 in columns at most.
//   - The knots' lon′ may be either side of the turn at 0 and 2 pi; they are
//     brought next to the middle knot (the model's lon′ moves by at most
//     c K s / rho < 1 radian between knots, which is asked), the pixels' value
//     put back into [C, C + 2H) by at most one turn of dbl(2 pi) k (within
//     2H 2^-51 of the exact 2H), and a pixel whose value lies within the bound
//     plus k 2^-29 of C or C + 2H (its lon′ within 2^-30 of 0, where the exact
//     mapping's side of the turn is not known) is left to the next stage.
//   - The interpolation's arithmetic: about eight roundings of values below
//     |C| + 4H + 1, at most 2 e.
// Together these stay below 6 e, and the code allows 2 × 16 e (columnSlack,
// rowSlack). So with B = γ k (K s)³ M3 + 32 e, the exact value lies within B
// of the interpolated one; when that lies farther than B from every integer,
// Trunc gives the exact mapping's integer, as in DoublePrecisionIndex.cpp.
// Segments whose B exceeds a quarter of a pixel are not interpolated.
//
// The knots are spaced so that B stays near 10^-3 pixel on the turned sky's
// equator: γ (2 pi)² K³ / W² × 7 ≤ 2·10^-3, that is K ≤ 0.048 W^(2/3), K one
// of 32, 16, 8, 4 (16 at W = 8192). Only pixels within B of a column or row
// edge fall back, about 4 B of them, besides the segments near the turned
// sky's pole and the pole rows: about 1 % of the pixels at the usual turns.
#include "projection/InterpolatedIndex.h"

#include "projection/Constants.h"
#include "projection/FastAngles.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace gyrelle {

namespace {

constexpr double kGamma = 0.0642;
constexpr double kTwoPiD = 6.283185307179586;
constexpr double kLeastRho = 0x1p-6;
constexpr double kMostBound = 0.25;

} // namespace

InterpolationPlan InterpolationPlan::make(const MappingSetup& setup, const DoublePlan& cheap,
                                          const std::vector<RowTerms>& rows)
{
    InterpolationPlan plan;
    if (!cheap.enabled || !(fabsl(setup.sigma) <= 64)) return plan;
    const double width = setup.geometry.width;
    int32_t spacing = 32;
    while (spacing >= 4 && double(spacing) * spacing * spacing > 1.13e-4 * width * width) spacing /= 2;
    if (spacing < 4) return plan;
    const double k = cheap.rowScale, s = setup.geometry.step;
    const double span = spacing * s;
    plan.spacing = spacing;
    plan.cubeScale = kGamma * k * span * span * span * (1 + 0x1p-20);
    plan.columnSlack = 2 * cheap.columnMargin;
    plan.rowSlack = 2 * cheap.rowMargin;
    plan.turn = kTwoPiD * k;
    plan.lonSlack = k * 0x1p-29;
    plan.halfStep = span / 2 * (1 + 0x1p-40);
    plan.cosPhi.reserve(rows.size());
    for (const RowTerms& r : rows) {
        const bool inside = r.fault == HeldFault::None && r.degrees > -90 && r.degrees < 90;
        plan.cosPhi.push_back(inside ? double(r.cosPhi) * (1 + 0x1p-40) : 0.0);
    }
    plan.enabled = true;
    return plan;
}

namespace {

inline SegmentBound boundOf(const InterpolationPlan& plan, double c, double rho0, double rho1, double rho2)
{
    const double least = rho0 < rho1 ? (rho0 < rho2 ? rho0 : rho2) : (rho1 < rho2 ? rho1 : rho2);
    const double rho = least - c * plan.halfStep - 0x1p-30;
    // Written so that a NaN fails.
    if (!(rho >= kLeastRho) || !(c * 2 * plan.halfStep < rho)) return {-1, -1};
    const double q = c / rho;
    const double lon3 = q * (1 + q * (3 + 2 * q)); // c/rho + 3c²/rho² + 2c³/rho³
    const double lat3 = c + 3 * q * q * (1 + c);   // c + 3c²/rho² + 3c³/rho²
    const double column = plan.cubeScale * lon3 * (1 + 0x1p-40) + plan.columnSlack;
    const double row = plan.cubeScale * lat3 * (1 + 0x1p-40) + plan.rowSlack;
    if (!(column < kMostBound && row < kMostBound)) return {-1, -1};
    return {column, row};
}

} // namespace

SegmentBound segmentBound(const InterpolationPlan& plan, double c, double rho0, double rho1, double rho2)
{
    return boundOf(plan, c, rho0, rho1, rho2);
}

// The knots are the double-precision stage's values, formed by the same
// operations (DoublePrecisionIndex.cpp), only with each lane's row terms its own.
__attribute__((target("avx2,fma"))) void formKnots(const DoublePlan& cheap, const DoubleRowTerms* rowTerms,
                                                    const KnotColumns& knots, int32_t first, int32_t rows,
                                                    KnotBlock& block)
{
    const int32_t stride = knots.count;
    // Whole groups of sixteen lanes: the ones past the knots are formed from
    // copies of the last and never read.
    const int32_t used = rows * stride;
    const int32_t lanes = (used + 15) / 16 * 16;
    alignas(32) double cosLambda[kKnotLanes], sinLambda[kKnotLanes], sinCos[kKnotLanes], cosTerm[kKnotLanes],
        sinTerm[kKnotLanes], tanTerm[kKnotLanes];
    for (int32_t r = 0; r < rows; ++r) {
        const DoubleRowTerms& t = rowTerms[first + r];
        for (int32_t j = 0; j < stride; ++j) {
            const int32_t n = r * stride + j;
            cosLambda[n] = knots.cosLambda[j];
            sinLambda[n] = knots.sinLambda[j];
            sinCos[n] = knots.sinCos[j];
            cosTerm[n] = t.cosTerm;
            sinTerm[n] = t.sinTerm;
            tanTerm[n] = t.tanTerm;
        }
    }
    for (int32_t n = used; n < lanes; ++n) {
        cosLambda[n] = cosLambda[used - 1];
        sinLambda[n] = sinLambda[used - 1];
        sinCos[n] = sinCos[used - 1];
        cosTerm[n] = cosTerm[used - 1];
        sinTerm[n] = sinTerm[used - 1];
        tanTerm[n] = tanTerm[used - 1];
    }
    const double epsilon = double(kEpsilon);
    const double k = cheap.rowScale, offset = cheap.offset, quarter = cheap.quarter;
    constexpr int V = 4;
    int32_t i = 0;
    for (; i + 4 * V <= lanes; i += 4 * V) {
        __m256d y[2 * V], x[2 * V], angle[2 * V];
        for (int v = 0; v < V; ++v) {
            const int32_t at = i + 4 * v;
            const __m256d z = _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(cosTerm + at), _mm256_load_pd(cosLambda + at)),
                                            _mm256_load_pd(sinTerm + at));
            const __m256d rest =
                _mm256_max_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(z, z)), _mm256_setzero_pd());
            y[v] = z;
            x[v] = _mm256_sqrt_pd(rest);
            y[V + v] = _mm256_load_pd(sinLambda + at);
            x[V + v] = _mm256_add_pd(_mm256_sub_pd(_mm256_load_pd(sinCos + at), _mm256_load_pd(tanTerm + at)),
                                     _mm256_set1_pd(epsilon));
        }
        fast::FastArcTan2x4<2 * V>(y, x, angle);
        for (int v = 0; v < V; ++v) {
            const int32_t at = i + 4 * v;
            const __m256d lon0 = angle[V + v];
            const __m256d below = _mm256_cmp_pd(lon0, _mm256_setzero_pd(), _CMP_LT_OQ);
            const __m256d lon = _mm256_blendv_pd(lon0, _mm256_add_pd(lon0, _mm256_set1_pd(kTwoPiD)), below);
            _mm256_storeu_pd(block.column + at,
                             _mm256_add_pd(_mm256_mul_pd(lon, _mm256_set1_pd(k)), _mm256_set1_pd(offset)));
            _mm256_storeu_pd(block.row + at,
                             _mm256_sub_pd(_mm256_set1_pd(quarter), _mm256_mul_pd(angle[v], _mm256_set1_pd(k))));
            _mm256_storeu_pd(block.rho + at, x[v]);
        }
    }
    for (; i < lanes; ++i) {
        const double z = cosTerm[i] * cosLambda[i] + sinTerm[i];
        const double rest = std::max(1.0 - z * z, 0.0);
        const double rho = std::sqrt(rest);
        const double lat = fast::FastArcTan2(z, rho);
        const double lon0 = fast::FastArcTan2(sinLambda[i], (sinCos[i] - tanTerm[i]) + epsilon);
        const double lon = lon0 < 0 ? lon0 + kTwoPiD : lon0;
        block.column[i] = lon * k + offset;
        block.row[i] = quarter - lat * k;
        block.rho[i] = rho;
    }
    block.firstRow = first;
    block.rows = rows;
}

namespace {

// One segment's interpolants, f0 + u (d1 + (u − 1) d2) in Newton's form with
// u = (x − x0) / K, as a0 + u (a1 + u a2), and what decides a pixel.
struct Segment {
    double c0, c1, c2; // column values
    double r0, r1, r2; // row values
    double columnBound, rowBound;
    double low, high; // the column value less C must lie strictly between these
};

inline double horner(double a0, double a1, double a2, double u) { return a0 + u * (a1 + u * a2); }

// Bounds on a0 + u (a1 + u a2) over u in [0, last]: it lies within
// |a2| last² / 4 of its chord.
inline void range(double a0, double a1, double a2, double last, double& lo, double& hi)
{
    const double end = horner(a0, a1, a2, last), bow = std::fabs(a2) * last * last * 0.25;
    lo = (a0 < end ? a0 : end) - bow;
    hi = (a0 < end ? end : a0) + bow;
}

// Lane i of a segment, one at a time: the general case, for segments whose
// values come near the turn or cross a multiple of W, and for the vector
// loop's tail.
inline bool decideLane(const Segment& g, const DoublePlan& cheap, double turn, double u, int32_t& column,
                       int32_t& row)
{
    double cv = horner(g.c0, g.c1, g.c2, u);
    const double t = cv - cheap.offset;
    cv = t < 0 ? cv + turn : cv;
    cv = t >= turn ? cv - turn : cv;
    const double t2 = cv - cheap.offset;
    const double rv = horner(g.r0, g.r1, g.r2, u);
    const double cf = std::floor(cv), rf = std::floor(rv);
    const bool good = t2 > g.low && t2 < g.high && cv - cf > g.columnBound && (cf + 1) - cv > g.columnBound
                      && rv - rf > g.rowBound && (rf + 1) - rv > g.rowBound;
    if (!good) return false;
    column = wrapAgainstBase(static_cast<int64_t>(cv), cheap.wrapBase, cheap.width);
    row = static_cast<int32_t>(static_cast<int64_t>(rv));
    return true;
}

// Whole segments whose column values stay clear of the turn and within one
// multiple of W: the pixels only need their distance from the integers
// checked, |frac − ½| < ½ − B, and the column is top − Trunc(value).
__attribute__((target("avx2,fma"))) inline uint64_t decideClearSegment(const Segment& g, int32_t top,
                                                                        double invSpacing, int32_t x0, int32_t end,
                                                                        int32_t* column, int32_t* row)
{
    const __m256d c0 = _mm256_set1_pd(g.c0), c1 = _mm256_set1_pd(g.c1), c2 = _mm256_set1_pd(g.c2);
    const __m256d r0 = _mm256_set1_pd(g.r0), r1 = _mm256_set1_pd(g.r1), r2 = _mm256_set1_pd(g.r2);
    const __m256d half = _mm256_set1_pd(0.5), sign = _mm256_set1_pd(-0.0);
    const __m256d columnLimit = _mm256_set1_pd(0.5 - g.columnBound), rowLimit = _mm256_set1_pd(0.5 - g.rowBound);
    const __m128i vTop = _mm_set1_epi32(top);
    const __m256d step = _mm256_set1_pd(4 * invSpacing);
    __m256d u = _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), _mm256_set1_pd(invSpacing));
    uint64_t mask = 0;
    int32_t i = x0;
    for (; i + 4 <= end; i += 4, u = _mm256_add_pd(u, step)) {
        const __m256d c = _mm256_add_pd(c0, _mm256_mul_pd(u, _mm256_add_pd(c1, _mm256_mul_pd(u, c2))));
        const __m256d r = _mm256_add_pd(r0, _mm256_mul_pd(u, _mm256_add_pd(r1, _mm256_mul_pd(u, r2))));
        const __m256d dc = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_sub_pd(c, _mm256_floor_pd(c)), half));
        const __m256d dr = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_sub_pd(r, _mm256_floor_pd(r)), half));
        const __m256d good =
            _mm256_and_pd(_mm256_cmp_pd(dc, columnLimit, _CMP_LT_OQ), _mm256_cmp_pd(dr, rowLimit, _CMP_LT_OQ));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + i), _mm_sub_epi32(vTop, _mm256_cvttpd_epi32(c)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm256_cvttpd_epi32(r));
        mask |= uint64_t(unsigned(_mm256_movemask_pd(good))) << i;
    }
    for (; i < end; ++i) {
        const double u1 = (i - x0) * invSpacing;
        const double c = horner(g.c0, g.c1, g.c2, u1), r = horner(g.r0, g.r1, g.r2, u1);
        if (!(std::fabs((c - std::floor(c)) - 0.5) < 0.5 - g.columnBound
              && std::fabs((r - std::floor(r)) - 0.5) < 0.5 - g.rowBound))
            continue;
        column[i] = top - static_cast<int32_t>(c);
        row[i] = static_cast<int32_t>(r);
        mask |= uint64_t(1) << i;
    }
    return mask;
}

} // namespace

__attribute__((target("avx2,fma,popcnt"))) uint64_t interpolateRow(const DoublePlan& cheap,
                                                                   const InterpolationPlan& plan,
                                                                   const KnotBlock& block, int32_t at, int32_t knots,
                                                                   int32_t count, int32_t* column, int32_t* row,
                                                                   int32_t& decided)
{
    const double cosPhi = plan.cosPhi[size_t(at)];
    const int32_t base = (at - block.firstRow) * knots;
    const double* cv = block.column + base;
    const double* rv = block.row + base;
    const double* rho = block.rho + base;
    const int32_t spacing = plan.spacing;
    const double turn = plan.turn, half = turn / 2;
    const double invSpacing = 1.0 / spacing; // a power of two: u is exact
    const int64_t width = cheap.width;
    uint64_t mask = 0;
    for (int32_t x0 = 0, j = 0; x0 < count; x0 += 2 * spacing, j += 2) {
        const int32_t end = std::min(count, x0 + 2 * spacing);
        const SegmentBound bound = boundOf(plan, cosPhi, rho[j], rho[j + 1], rho[j + 2]);
        if (bound.column < 0) continue;
        // The outer knots brought to the middle knot's side of the turn.
        double f0 = cv[j], f1 = cv[j + 1], f2 = cv[j + 2];
        f0 = f0 - f1 > half ? f0 - turn : (f1 - f0 > half ? f0 + turn : f0);
        f2 = f2 - f1 > half ? f2 - turn : (f1 - f2 > half ? f2 + turn : f2);
        // Newton's d1 and d2, then a0 + u (a1 + u a2) = f0 + u (d1 + (u − 1) d2).
        const double d1 = f1 - f0, d2 = ((f2 - f1) - d1) * 0.5;
        const double e1 = rv[j + 1] - rv[j], e2 = ((rv[j + 2] - rv[j + 1]) - e1) * 0.5;
        Segment g{f0, d1 - d2, d2, rv[j], e1 - e2, e2, bound.column, bound.row, 0, 0};
        g.low = bound.column + plan.lonSlack;
        g.high = turn - g.low;
        // Clear of the turn, and all in one multiple of W? (The values'
        // range is widened by far more than the evaluation's roundings.)
        double lo, hi;
        range(g.c0, g.c1, g.c2, (end - x0 - 1) * invSpacing, lo, hi);
        lo -= 0x1p-16;
        hi += 0x1p-16;
        bool clear = cheap.vectorDecide && lo - cheap.offset > g.low && hi - cheap.offset < g.high;
        int32_t top = 0;
        if (clear) {
            const int64_t first = (static_cast<int64_t>(lo) - cheap.wrapBase), last = (static_cast<int64_t>(hi) - cheap.wrapBase);
            clear = first >= 0 && last < 4 * width && first / width == last / width;
            top = int32_t(width - 1 + cheap.wrapBase + first / width * width);
        }
        if (clear) {
            mask |= decideClearSegment(g, top, invSpacing, x0, end, column, row);
            continue;
        }
        for (int32_t i = x0; i < end; ++i)
            if (decideLane(g, cheap, turn, (i - x0) * invSpacing, column[i], row[i])) mask |= uint64_t(1) << i;
    }
    decided = int32_t(__builtin_popcountll(mask));
    return mask;
}

} // namespace gyrelle
