#include "projection/ProjectionKernel.h"

#include "platform/NumberText.h"
#include "platform/PixelCopier.h"
#include "projection/Constants.h"
#include "projection/FastAngles.h"
#include "projection/MapToSource.h"
#include "projection/MappingTerms.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace gyrelle {

std::string ProgressCaption(int32_t x, int32_t width)
{
    return IntToStr(xm::Round(xm::Div(xm::Mul(x, 100.0L), width))) + "%";
}

namespace {

// Hands each new caption text to the report once, in column order.
class Captions {
public:
    Captions(const ProgressReport& report, int32_t width) : report_(report), width_(width) {}

    void column(int32_t x)
    {
        const int64_t percent = xm::Round(xm::Div(xm::Mul(x, 100.0L), width_));
        if (percent == last_) return;
        last_ = percent;
        if (report_) report_(IntToStr(percent) + "%");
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
// in double precision with FastArcTan2.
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

struct Scratch {
    std::vector<double> z, rest, e;
    std::vector<double> column, row; // the values before truncation, where ok
    std::vector<uint8_t> ok;
    explicit Scratch(size_t n) : z(n), rest(n), e(n), column(n), row(n), ok(n) {}
};

// The double-precision part over one column, written so that it vectorises.
__attribute__((target_clones("avx2", "default"))) void fastValues(
    int32_t n, const double* z, const double* rest, const double* e, double sinLambda,
    const FastPlan& plan, double* columnOut, double* rowOut, uint8_t* ok)
{
    constexpr double kTwoPiD = 6.283185307179586;
    const double scale = plan.rowScale, offset = plan.offset, quarter = plan.quarter;
    const double cm = plan.columnMargin, rm = plan.rowMargin;
    for (int32_t i = 0; i < n; ++i) {
        const double lat = fast::FastArcTan2(z[i], std::sqrt(rest[i]));
        const double lon0 = fast::FastArcTan2(sinLambda, e[i]);
        const double lon = lon0 < 0 ? lon0 + kTwoPiD : lon0;
        const double cv = lon * scale + offset;
        const double rv = quarter - lat * scale;
        const double cf = std::floor(cv), rf = std::floor(rv);
        // Written so that a NaN fails every test.
        const bool good = std::fabs(lon0) > 0x1p-30 && cv - cf > cm && (cf + 1) - cv > cm && rv - rf > rm
                          && (rf + 1) - rv > rm;
        ok[i] = good;
        columnOut[i] = good ? cv : 0.0; // truncated later, outside the vector loop
        rowOut[i] = good ? rv : 0.0;
    }
}

int64_t fastColumn(const MappingSetup& setup, const std::vector<RowTerms>& rows, const FastPlan& plan,
                   const PixelCopier& copier, int32_t x, Scratch& s)
{
    const int32_t width = setup.geometry.width;
    const int32_t height = setup.geometry.height;
    const ColumnTerms column = columnTerms(setup.geometry.step, setup.sigma, x);
    const Extended sinCos = setup.tilt.sinBeta * Extended(column.cosLambda);
    const Extended cosLambda = column.cosLambda;
    for (int32_t y = 0; y < height; ++y) {
        const FastRow& r = plan.rows[y];
        const double d = double(sinCos - r.tanTerm);
        const Extended z = r.cosTerm * cosLambda + r.sinTerm;
        const Extended rest = 1.0L - z * z;
        s.z[y] = double(z);
        s.rest[y] = rest < 0 ? 0.0 : double(rest);
        s.e[y] = double(kEpsilon + d);
    }
    fastValues(height, s.z.data(), s.rest.data(), s.e.data(), column.sinLambda, plan, s.column.data(),
               s.row.data(), s.ok.data());
    int64_t fastPixels = 0;
    for (int32_t y = 0; y < height; ++y) {
        if (s.ok[y] && !plan.rows[y].exact) {
            copier.copy(wrapColumn(static_cast<int64_t>(s.column[y]), width),
                        static_cast<int32_t>(static_cast<int64_t>(s.row[y])), x, y);
            ++fastPixels;
        } else {
            const SourcePixel p = mapWithTerms(setup, column, rows[y]);
            copier.copy(p.column, p.row, x, y);
        }
    }
    return fastPixels;
}

void exactColumn(const MappingSetup& setup, const std::vector<RowTerms>& rows, const PixelCopier& copier,
                 int32_t x)
{
    const ColumnTerms column = columnTerms(setup.geometry.step, setup.sigma, x);
    for (int32_t y = 0; y < setup.geometry.height; ++y) {
        const SourcePixel p = mapWithTerms(setup, column, rows[y]);
        copier.copy(p.column, p.row, x, y);
    }
}

// Columns in blocks, taken by the threads in turn; the calling thread also
// tells the captions of every finished run of blocks from the left, so the
// caption moves while the work goes on and ends on the last column's text.
void parallelLoop(const MappingSetup& setup, const std::vector<RowTerms>& rows, const FastPlan& plan,
                  const PixelCopier& copier, unsigned threads, Captions& captions, ProjectionStats* stats)
{
    const int32_t width = setup.geometry.width;
    const int32_t height = setup.geometry.height;
    constexpr int32_t kBlock = 32; // a multiple of the 8 columns that can share a byte
    const int32_t blocks = (width + kBlock - 1) / kBlock;
    std::atomic<int32_t> next{0};
    std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[size_t(blocks)]);
    for (int32_t b = 0; b < blocks; ++b) done[b].store(false, std::memory_order_relaxed);

    int32_t told = 0; // columns whose captions were told (calling thread only)
    auto work = [&](bool reporting) {
        Scratch scratch(plan.enabled ? size_t(height) : 0);
        int64_t fastPixels = 0;
        for (;;) {
            const int32_t b = next.fetch_add(1, std::memory_order_relaxed);
            if (b >= blocks) break;
            const int32_t end = std::min(width, (b + 1) * kBlock);
            for (int32_t x = b * kBlock; x < end; ++x) {
                if (plan.enabled)
                    fastPixels += fastColumn(setup, rows, plan, copier, x, scratch);
                else
                    exactColumn(setup, rows, copier, x);
            }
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
    threads = std::min<unsigned>(threads, unsigned((width + 31) / 32));
    const FastPlan plan = options.fastAngles ? makeFastPlan(setup, rows) : FastPlan{};
    const PixelCopier copier(texture.bitmap(), output.bitmap());
    parallelLoop(setup, rows, plan, copier, std::max(1u, threads), captions, options.stats);
}

} // namespace gyrelle
