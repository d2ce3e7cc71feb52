#include "projection/ProjectionKernel.h"

#include "platform/PixelCopier.h"
#include "projection/Constants.h"
#include "projection/FastAngles.h"
#include "projection/MapToSource.h"
#include "projection/MappingTerms.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <immintrin.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace gyrelle {

int64_t ProgressPercent(int32_t x, int32_t width)
{
    return xm::Round(xm::Div(xm::Mul(x, 100.0L), width));
}

namespace {

// Hands each new percentage to the report once, in column order.
class Captions {
public:
    Captions(const ProgressReport& report, int32_t width) : report_(report), width_(width) {}

    void column(int32_t x)
    {
        const int64_t percent = ProgressPercent(x, width_);
        if (percent == last_) return;
        last_ = percent;
        if (report_) report_(percent);
    }

private:
    const ProgressReport& report_;
    int32_t width_;
    int64_t last_ = -1; // no caption yet: the first column is always told
};

// The plain loop, pixel by pixel in column-major order. Whatever fails, fails
// here exactly where the straight evaluation would.
void plainLoop(const MappingSetup& setup, const std::vector<RowTerms>& rows, const Picture& texture,
               Picture& output, Captions& captions)
{
    const int32_t width = setup.geometry.width;
    const int32_t height = setup.geometry.height;
    std::optional<PixelCopier> copier;
    for (int32_t x = 0; x < width; ++x) {
        captions.column(x);
        if (height < 1) continue;
        const ColumnTerms column = columnTerms(setup.geometry.step, setup.sigma, x);
        for (int32_t y = 0; y < height; ++y) {
            const SourcePixel source = mapWithTerms(setup, column, rows[y]);
            // The bitmaps are reached only after the first pixel's mapping:
            // a picture without one fails here, after any fault of (0, 0).
            if (!copier) copier.emplace(texture.bitmap(), output.bitmap());
            copier->copy(source.column, source.row, x, y);
        }
    }
}

// When can no pixel fail? The mapping's faults, for the projection's entry
// quantities (sigma a double, beta the product of a double and rho):
//   - W ≤ 3: every row holds a division fault (Q = 0). Needs W ≥ 4.
//   - Column terms fault only for a sigma beyond the double range: never here.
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
//     Q + H(|beta| + 1) + 2 < 2^62 rules it out.
// The ArcSin domain fault cannot happen (the mapping takes a rounding hair
// beyond ±1 as the pole). So under these bounds every pixel maps, and the
// pixels may be taken in any order and on any thread.
bool noPixelCanFail(const MappingSetup& setup)
{
    constexpr Extended kLimit = 0x1p62L;
    const Extended h = setup.geometry.height, q = setup.geometry.quarter;
    return setup.geometry.width >= 4 && fabsl(setup.offset) + 2 * h + 2 < kLimit
           && q + h * (fabsl(setup.tilt.beta) + 1) + 2 < kLimit;
}

// ---- The cheap path --------------------------------------------------------
//
// For the general branch the exact mapping computes, per pixel,
//   d = dbl((sinBeta × cosLambda) − (tan phi × cosBeta)),   E = eps + d,
//   z = ((cos phi × cosBeta) × cosLambda) + (sin phi × sinBeta),   R = max(0, 1 − z × z),
//   lat′ = dbl(atan2(z, sqrt R)),   lon′ = dbl(atan2(sinLambda, E)) (+ 2 piX when < 0),
//   column value a + C = (H × lon′) / piX + C,   row value Q − (H × lat′) / piX,
// and truncates the two values. The cheap path forms d, E, z and R in extended
// exactly as above (a few x87 operations), rounds z, R and E to doubles
// (relative error 2^-53 each, no underflow: z² + R is about 1, and |E| ≥ 10^-40
// because eps is no double), and takes the square root and both arc tangents
// in double precision with FastArcTan2 (or its vector form, whose lanes give
// the very same doubles).
//
// Error of the angles. atan2 moves by at most eta when its two arguments move
// by relative amounts up to eta (|d theta| = |x dy − y dx| / (x² + y²) ≤ eta),
// so rounding the arguments moves each angle by at most 2^-52 (the square root
// adds half of R's error and one rounding). FastArcTan2 is within 2^-40 of
// atan2 (FastAngles.h). The exact path's own dbl(atan2) lies within 2^-52 of
// the true angle (atan2 of extended to within its last bit, then half an ulp of
// a double below 4). The normalisation adds 2 pi (piX in the exact path, its
// double in ours): at most 2^-50 more. Hence both angles of the cheap path lie
// within 2^-39 of the exact ones, provided both sides take the same side of
// the normalisation: atan2 and FastArcTan2 both carry the sign of sinLambda,
// and only a result that is zero or underflows could lose it, so the cheap
// path falls back whenever |lon| < 2^-30.
//
// Error of the values. The exact path's values carry at most three roundings
// of 2^-64 on magnitudes below 2H + |C| + Q + 1. Ours use k = dbl(H / piX) and
// dbl(C): ((lon × k) + dbl(C)) and (Q − lat × k), at most four roundings of
// 2^-53 on the same magnitudes. The angle error of 2^-39 moves a value by at
// most H × 2^-39 / pi < H × 2^-40. Together:
//   |column value − exact| < H × 2^-40 + (2H + |C| + 1) × 2^-50,
//   |row value − exact|    < H × 2^-40 + (2H + Q + 1) × 2^-50.
// The margins below are 16 times these. When the cheap value lies farther than
// its margin from every integer, the exact value lies strictly between the
// same two integers, and Trunc gives the same result (Trunc is constant
// between consecutive integers on either side of 0). Otherwise, and in the
// two pole rows (which need no arc tangent anyway), the pixel takes the exact
// mapping.

struct FastRow {
    Extended cosTerm; // cos phi × cosBeta
    Extended sinTerm; // sin phi × sinBeta
    Extended tanTerm; // tan phi × cosBeta
    bool exact;       // a pole row: the exact mapping is as cheap
};

struct FastPlan {
    bool enabled = false;
    double rowScale = 0; // dbl(H / piX)
    double offset = 0;   // dbl(C)
    double quarter = 0;
    double columnMargin = 0;
    double rowMargin = 0;
    std::vector<FastRow> rows;
};

FastPlan makeFastPlan(const MappingSetup& setup, const std::vector<RowTerms>& rows)
{
    FastPlan plan;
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
    const TiltTerms& tilt = setup.tilt;
    plan.rows.reserve(rows.size());
    for (const RowTerms& r : rows)
        plan.rows.push_back({r.cosPhi * tilt.cosBeta, r.sinPhi * tilt.sinBeta, r.tanPhi * tilt.cosBeta,
                             r.northPole || r.southPole});
    return plan;
}

// Columns are taken in blocks of this many; inside a block the pixels go row
// by row, so that the writes run along the output's rows and each row's page
// is reached once per block rather than once per pixel. A multiple of the 8
// columns that can share a byte, and of the 4 lanes of the vector stage.
constexpr int32_t kBlock = 64;

// One block's column terms and one row's values across the block.
struct BlockScratch {
    ColumnTerms columns[kBlock];
    Extended sinCos[kBlock]; // sinBeta × cosLambda, as the exact path forms it
    double sinLambda[kBlock];
    double z[kBlock], rest[kBlock], e[kBlock];
    double column[kBlock], row[kBlock]; // the values before truncation, where ok
    uint8_t ok[kBlock];
    uint8_t pixels[kBlock * 3]; // the block's part of an output row, 24 bits
    const uint8_t* sources[2][kBlock]; // texture pixels of a row and the next (nullptr: black)
};

// One lane of the double-precision stage. Written so that a NaN fails every test.
inline void fastValue(const BlockScratch& s, const FastPlan& plan, int32_t i, double* columnOut, double* rowOut,
                      uint8_t* ok)
{
    constexpr double kTwoPiD = 6.283185307179586;
    const double lat = fast::FastArcTan2(s.z[i], std::sqrt(s.rest[i]));
    const double lon0 = fast::FastArcTan2(s.sinLambda[i], s.e[i]);
    const double lon = lon0 < 0 ? lon0 + kTwoPiD : lon0;
    const double cv = lon * plan.rowScale + plan.offset;
    const double rv = plan.quarter - lat * plan.rowScale;
    const double cf = std::floor(cv), rf = std::floor(rv);
    const bool good = std::fabs(lon0) > 0x1p-30 && cv - cf > plan.columnMargin && (cf + 1) - cv > plan.columnMargin
                      && rv - rf > plan.rowMargin && (rf + 1) - rv > plan.rowMargin;
    ok[i] = good;
    columnOut[i] = cv;
    rowOut[i] = rv;
}

void fastValuesScalar(int32_t n, BlockScratch& s, const FastPlan& plan)
{
    for (int32_t i = 0; i < n; ++i) fastValue(s, plan, i, s.column, s.row, s.ok);
}

// The same operations as fastValue, sixteen lanes at a time (four vectors, so
// eight chains of the arc tangent series hide each other's latency), lane for
// lane the same roundings; the lanes past the last multiple of 16 go through
// fastValue.
__attribute__((target("avx2"))) void fastValuesAvx2(int32_t n, BlockScratch& s, const FastPlan& plan)
{
    constexpr int V = 4; // vectors per step
    const __m256d twoPi = _mm256_set1_pd(6.283185307179586);
    const __m256d scale = _mm256_set1_pd(plan.rowScale), offset = _mm256_set1_pd(plan.offset);
    const __m256d quarter = _mm256_set1_pd(plan.quarter);
    const __m256d cm = _mm256_set1_pd(plan.columnMargin), rm = _mm256_set1_pd(plan.rowMargin);
    const __m256d one = _mm256_set1_pd(1.0), tiny = _mm256_set1_pd(0x1p-30);
    const __m256d sign = _mm256_set1_pd(-0.0);
    int32_t i = 0;
    for (; i + 4 * V <= n; i += 4 * V) {
        __m256d y[2 * V], x[2 * V], angle[2 * V]; // latitudes first, then longitudes
        for (int k = 0; k < V; ++k) {
            y[k] = _mm256_loadu_pd(s.z + i + 4 * k);
            x[k] = _mm256_sqrt_pd(_mm256_loadu_pd(s.rest + i + 4 * k));
            y[V + k] = _mm256_loadu_pd(s.sinLambda + i + 4 * k);
            x[V + k] = _mm256_loadu_pd(s.e + i + 4 * k);
        }
        fast::FastArcTan2x4<2 * V>(y, x, angle);
        for (int k = 0; k < V; ++k) {
            const __m256d lat = angle[k], lon0 = angle[V + k];
            const __m256d below = _mm256_cmp_pd(lon0, _mm256_setzero_pd(), _CMP_LT_OQ);
            const __m256d lon = _mm256_blendv_pd(lon0, _mm256_add_pd(lon0, twoPi), below);
            const __m256d cv = _mm256_add_pd(_mm256_mul_pd(lon, scale), offset);
            const __m256d rv = _mm256_sub_pd(quarter, _mm256_mul_pd(lat, scale));
            const __m256d cf = _mm256_floor_pd(cv), rf = _mm256_floor_pd(rv);
            __m256d good = _mm256_cmp_pd(_mm256_andnot_pd(sign, lon0), tiny, _CMP_GT_OQ);
            good = _mm256_and_pd(good, _mm256_cmp_pd(_mm256_sub_pd(cv, cf), cm, _CMP_GT_OQ));
            good = _mm256_and_pd(good, _mm256_cmp_pd(_mm256_sub_pd(_mm256_add_pd(cf, one), cv), cm, _CMP_GT_OQ));
            good = _mm256_and_pd(good, _mm256_cmp_pd(_mm256_sub_pd(rv, rf), rm, _CMP_GT_OQ));
            good = _mm256_and_pd(good, _mm256_cmp_pd(_mm256_sub_pd(_mm256_add_pd(rf, one), rv), rm, _CMP_GT_OQ));
            const int32_t at = i + 4 * k;
            _mm256_storeu_pd(s.column + at, cv);
            _mm256_storeu_pd(s.row + at, rv);
            const int bits = _mm256_movemask_pd(good);
            for (int j = 0; j < 4; ++j) s.ok[at + j] = uint8_t((bits >> j) & 1);
        }
    }
    for (; i < n; ++i) fastValue(s, plan, i, s.column, s.row, s.ok);
}

// The 24-bit to 24-bit move of PixelCopier (three bytes; a source outside
// gives black, a target outside is ignored) with everything in locals, for
// the cheap path's rows: through the copier, each byte stored makes the
// compiler fetch the copier's fields again, as a byte may alias them.
struct Copy24 {
    const uint8_t* src;
    size_t srcStride;
    uint32_t srcWidth, srcHeight;
    uint8_t* dst;
    size_t dstStride;
    uint32_t dstWidth, dstHeight;

    static std::optional<Copy24> of(const Bitmap& from, Bitmap& to)
    {
        if (from.bitCount() != 24 || to.bitCount() != 24) return std::nullopt;
        return Copy24{from.row(0),        from.stride(), uint32_t(from.width()), uint32_t(from.height()),
                      to.row(0),          to.stride(),   uint32_t(to.width()),   uint32_t(to.height())};
    }
};

using FastValues = void (*)(int32_t, BlockScratch&, const FastPlan&);

FastValues chooseFastValues()
{
    return __builtin_cpu_supports("avx2") ? fastValuesAvx2 : fastValuesScalar;
}

// Columns x0 … x1 − 1, row by row, each pixel through the cheap path where it
// decides the integers, else through the exact mapping.
int64_t fastBlock(const MappingSetup& setup, const std::vector<RowTerms>& rows, const FastPlan& plan,
                  FastValues values, const PixelCopier& copier, const std::optional<Copy24>& copy24, int32_t x0,
                  int32_t x1, BlockScratch& s)
{
    const int32_t width = setup.geometry.width;
    const int32_t height = setup.geometry.height;
    const int32_t n = x1 - x0;
    for (int32_t i = 0; i < n; ++i) {
        s.columns[i] = columnTerms(setup.geometry.step, setup.sigma, x0 + i);
        s.sinCos[i] = setup.tilt.sinBeta * Extended(s.columns[i].cosLambda);
        s.sinLambda[i] = s.columns[i].sinLambda;
    }
    // The cheap column values lie within a hair of [dbl(C), dbl(C) + 2H] (lon
    // in [0, 2 pi], times H / pi, plus dbl(C)). The base, a multiple of W, lies
    // within 2W below trunc(dbl(C)) − 2, so the integers less the base lie in
    // [0, 3W + 4), below 4W as W ≥ 4: the wrap needs at most three
    // subtractions instead of a 64-bit division. Anything else (none
    // expected) takes wrapColumn.
    const int64_t base = (static_cast<int64_t>(plan.offset) - 2) / width * width - width;
    auto wrap = [&](int64_t k) {
        int64_t m = k - base;
        if (m < 0 || m >= 4 * int64_t(width)) return wrapColumn(k, width);
        m = m >= width ? m - width : m;
        m = m >= width ? m - width : m;
        m = m >= width ? m - width : m;
        return static_cast<int32_t>(width - 1 - m);
    };
    int64_t fastPixels = 0;
    // 24-bit rows go in two steps: a row's texture pixels are found and asked
    // for from memory, and copied once the next row's have been found, so
    // the arithmetic of one row covers the wait for the other's pixels (the
    // texture is read along a curve, which no hardware prefetcher follows).
    // No pixel can fail here and each is written once, so the order of the
    // stores changes nothing.
    int32_t pendingRow = -1, pendingInside = 0;
    auto storePending = [&] {
        if (pendingRow < 0) return;
        const Copy24 c = *copy24;
        const uint8_t* const* from = s.sources[pendingRow & 1];
        uint8_t* const line = s.pixels;
        for (int32_t i = 0; i < pendingInside; ++i) {
            uint8_t* d = line + size_t(i) * 3;
            if (const uint8_t* f = from[i]) {
                d[0] = f[0];
                d[1] = f[1];
                d[2] = f[2];
            } else {
                d[0] = d[1] = d[2] = 0;
            }
        }
        std::memcpy(c.dst + size_t(pendingRow) * c.dstStride + size_t(x0) * 3, line, size_t(pendingInside) * 3);
        pendingRow = -1;
    };
    for (int32_t y = 0; y < height; ++y) {
        const FastRow& r = plan.rows[y];
        if (r.exact) {
            for (int32_t i = 0; i < n; ++i) {
                const SourcePixel p = mapWithTerms(setup, s.columns[i], rows[y]);
                copier.copy(p.column, p.row, x0 + i, y);
            }
            continue;
        }
        for (int32_t i = 0; i < n; ++i) {
            const double d = double(s.sinCos[i] - r.tanTerm);
            const Extended z = r.cosTerm * Extended(s.columns[i].cosLambda) + r.sinTerm;
            const Extended rest = 1.0L - z * z;
            s.z[i] = double(z);
            s.rest[i] = rest < 0 ? 0.0 : double(rest);
            s.e[i] = double(kEpsilon + d);
        }
        values(n, s, plan);
        if (copy24) {
            const Copy24 c = *copy24;
            if (uint32_t(y) >= c.dstHeight) continue; // the whole row lies outside the output
            // The block's part of the row is put together here and stored in
            // one piece; the same part two rows down is asked for meanwhile.
            const int32_t inside = std::max(0, std::min(n, int32_t(c.dstWidth) - x0));
            if (inside == 0) continue; // the block lies right of the output
            if (uint32_t(y) + 2 < c.dstHeight) {
                const uint8_t* ahead = c.dst + size_t(y + 2) * c.dstStride + size_t(x0) * 3;
                for (int32_t b = 0; b < inside * 3; b += 64) __builtin_prefetch(ahead + b, 1);
            }
            const uint8_t** from = s.sources[y & 1];
            for (int32_t i = 0; i < n; ++i) {
                int32_t column, row;
                if (s.ok[i]) {
                    column = wrap(static_cast<int64_t>(s.column[i]));
                    row = static_cast<int32_t>(static_cast<int64_t>(s.row[i]));
                    ++fastPixels;
                } else {
                    const SourcePixel p = mapWithTerms(setup, s.columns[i], rows[y]);
                    column = p.column;
                    row = p.row;
                }
                if (uint32_t(column) < c.srcWidth && uint32_t(row) < c.srcHeight) {
                    from[i] = c.src + size_t(row) * c.srcStride + size_t(column) * 3;
                    __builtin_prefetch(from[i]);
                } else {
                    from[i] = nullptr;
                }
            }
            storePending();
            pendingRow = y;
            pendingInside = inside;
            continue;
        }
        for (int32_t i = 0; i < n; ++i) {
            if (s.ok[i]) {
                copier.copy(wrap(static_cast<int64_t>(s.column[i])),
                            static_cast<int32_t>(static_cast<int64_t>(s.row[i])), x0 + i, y);
                ++fastPixels;
            } else {
                const SourcePixel p = mapWithTerms(setup, s.columns[i], rows[y]);
                copier.copy(p.column, p.row, x0 + i, y);
            }
        }
    }
    storePending();
    return fastPixels;
}

void exactBlock(const MappingSetup& setup, const std::vector<RowTerms>& rows, const PixelCopier& copier,
                int32_t x0, int32_t x1, BlockScratch& s)
{
    const int32_t n = x1 - x0;
    for (int32_t i = 0; i < n; ++i) s.columns[i] = columnTerms(setup.geometry.step, setup.sigma, x0 + i);
    for (int32_t y = 0; y < setup.geometry.height; ++y)
        for (int32_t i = 0; i < n; ++i) {
            const SourcePixel p = mapWithTerms(setup, s.columns[i], rows[y]);
            copier.copy(p.column, p.row, x0 + i, y);
        }
}

// Columns in blocks, taken by the threads in turn; the calling thread also
// tells the captions of every finished run of blocks from the left, so the
// caption moves while the work goes on and ends on the last column's text.
// The captions thus keep the column order, while the pixels of a block are
// taken row by row: with no pixel able to fail, the order changes nothing.
void parallelLoop(const MappingSetup& setup, const std::vector<RowTerms>& rows, const FastPlan& plan,
                  const PixelCopier& copier, const std::optional<Copy24>& copy24, unsigned threads,
                  Captions& captions, ProjectionStats* stats)
{
    const int32_t width = setup.geometry.width;
    const int32_t blocks = (width + kBlock - 1) / kBlock;
    std::atomic<int32_t> next{0};
    std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[size_t(blocks)]);
    for (int32_t b = 0; b < blocks; ++b) done[b].store(false, std::memory_order_relaxed);

    int32_t told = 0; // columns whose captions were told (calling thread only)
    auto work = [&](bool reporting) {
        const std::unique_ptr<BlockScratch> scratch(new BlockScratch);
        const FastValues values = chooseFastValues();
        int64_t fastPixels = 0;
        for (;;) {
            const int32_t b = next.fetch_add(1, std::memory_order_relaxed);
            if (b >= blocks) break;
            const int32_t end = std::min(width, (b + 1) * kBlock);
            if (plan.enabled)
                fastPixels += fastBlock(setup, rows, plan, values, copier, copy24, b * kBlock, end, *scratch);
            else
                exactBlock(setup, rows, copier, b * kBlock, end, *scratch);
            done[b].store(true, std::memory_order_release);
            if (reporting) {
                while (told < width && done[told / kBlock].load(std::memory_order_acquire))
                    captions.column(told++);
            }
        }
        if (stats) stats->fastPixels += fastPixels;
    };

    std::vector<std::thread> helpers;
    std::vector<std::exception_ptr> failures(threads);
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back([&, t] {
            try {
                work(false);
            } catch (...) {
                failures[t] = std::current_exception();
            }
        });
    try {
        work(true);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    for (std::thread& h : helpers) h.join();
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f); // only memory: no pixel can fail here
    while (told < width) captions.column(told++);
}

} // namespace

void ProjectPixels(const MappingSetup& setup, const Picture& texture, Picture& output,
                   const ProgressReport& progress, const ProjectionOptions& options)
{
    const int32_t width = setup.geometry.width;
    if (width < 1) return;
    const int32_t height = setup.geometry.height;
    Captions captions(progress, width);

    // Row terms never throw; a row's fault waits in its terms for the first
    // pixel that uses it.
    std::vector<RowTerms> rows;
    rows.reserve(size_t(std::max(height, 0)));
    for (int32_t y = 0; y < height; ++y) rows.push_back(rowTerms(setup.geometry.quarter, y));

    const bool pictures = texture.hasBitmap() && output.hasBitmap();
    if (!pictures || height < 1 || !noPixelCanFail(setup)) {
        plainLoop(setup, rows, texture, output, captions);
        return;
    }

    unsigned threads = options.threads;
    if (threads == 0) {
        // Threads pay off only on images of some size.
        threads = int64_t(width) * height >= (1 << 16) ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    }
    threads = std::min<unsigned>(threads, unsigned((width + kBlock - 1) / kBlock));
    const FastPlan plan = options.fastAngles ? makeFastPlan(setup, rows) : FastPlan{};
    const PixelCopier copier(texture.bitmap(), output.bitmap());
    parallelLoop(setup, rows, plan, copier, Copy24::of(texture.bitmap(), output.bitmap()), std::max(1u, threads),
                 captions, options.stats);
}

} // namespace gyrelle
