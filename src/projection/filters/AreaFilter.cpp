// Principle of operation
// ----------------------
// An output pixel stands for a patch of the sphere; the area filter gives it
// the mean of the texture over that patch. Through the rotation the patch
// lands on the texture as a footprint whose shape changes from place to
// place: about one texture pixel where both grids have the same pixel size
// and the rotation keeps latitudes, several pixels along one side where the
// output is smaller than the texture, and a long thin band along a row near
// a texture pole, where a texture row's pixels are small on the sphere and
// one output pixel covers many of them.
//
// Locally the mapping is linear: the footprint is the parallelogram spanned
// by the Jacobian's columns a and b (texture pixels per output pixel along
// output x and y, SamplingMap::footprint) around the position of the
// pixel's centre. The filter covers it with an n × m grid of samples at the
// centres of equal cells (n and m following the lengths of a and b: about
// one sample per texture pixel along each side) and takes their mean. Each
// sample is a bicubic interpolation of the texture, so
//   - where the footprint is no longer than about a pixel either way (1 : 1
//     or a larger output), the mean of four samples at the centres of its
//     quarters, each sharpened from a texture pixel's blur towards its
//     quarter's (areaCells): as sharp as the bicubic filter, and a star
//     keeps its light where one sample at the centre would not (on the
//     texture's own lattice, unturned, the one sample: the texture itself);
//   - where it is longer, the samples lie about a pixel apart over the whole
//     footprint, and their mean is the footprint's mean (a sum of an
//     interpolating kernel at unit spacing is the sum of the pixels), so
//     brightness is conserved and nothing aliases when shrinking;
//   - near a texture pole the footprint stretches along the row, following
//     1 / cos(latitude), and the samples follow it.
// Samples that fall past a pole continue across it (row −1 − k at column
// c + W / 2), past the last column they wrap: the footprint is one on the
// sphere, not on the picture.
// The interpolating filters take the same mean, each sample through their own
// kernel, when the output is smaller than the texture (lanczos3 at every
// size; FilterSampler.h says why): where the footprint is
// short they are their kernel, and where it is long a single sample of a
// kernel a few pixels wide would skip texture pixels and alias; averaged over
// the footprint it does not, so a smaller output, its pole caps included, is
// as clean as the rest of the sky under every filter.
// A side gets at most kMaxAreaSamples samples and a footprint at most
// kMaxAreaSamplesInAll; only footprints within a degree or two of a texture
// pole (where both sides stretch along the row), where the texture is smooth
// along its rows, or shrinking by more than 8 : 1 both ways space them
// wider than a pixel.
#include "projection/filters/AreaFilter.h"

#include "projection/filters/FilterKernels.h"
#include "projection/filters/FilterTaps.h"
#include "projection/filters/OutputTiles.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <xmmintrin.h>

namespace gyrelle {

namespace {

// A sample position brought back onto the texture: past a pole it continues
// on the far side, half a turn round; columns wrap.
inline void onSphere(double& x, double& y, double width, double rows)
{
    if (y < 0) {
        y = -y;
        x += width / 2;
    } else if (y > rows) {
        y = 2 * rows - y;
        x += width / 2;
    }
    y = std::clamp(y, 0.0, rows);
    x -= width * std::floor(x / width);
    if (x >= width) x = 0; // a hair below 0 lands on width itself
}

// The change of blur from a texture pixel to a cell of footprint f cut into
// n × m: the cell's sides are a / n and b / m, and a parallelogram's
// covariance is (a aᵀ + b bᵀ) / 12.
taps::BlurChange cellBlurChange(const Footprint& f, int32_t n, int32_t m)
{
    const double ax = f.ax / n, ay = f.ay / n, bx = f.bx / m, by = f.by / m;
    return {float((ax * ax + bx * bx - 1) / 24), float((ay * ay + by * by - 1) / 24), float((ax * ay + bx * by) / 12)};
}

// The area filter where its footprint is about a pixel (the texture's size
// or larger): the mean of 2 × 2 samples at the centres of the footprint's
// quarters, each with its blur moved from a texture pixel's towards its
// quarter's. One sample at the centre (a point of the interpolated texture)
// keeps a star's light only on average: read on the output's lattice,
// which lies at an angle to the texture's, the interpolated texture's
// detail past the texture's finest aliases into each output pixel's total,
// by up to 1 % of a sharp star's flux. The mean of two samples half a
// footprint apart cancels what repeats once per output pixel along that
// side, the largest part of it; their own blur taken back keeps them as
// sharp as the one sample was. Three quarters of that change: its
// second-order terms grow with the square of the frequency and, in full,
// give back to the output lattice's frequencies part of what the mean
// took out (measured on an analytic sky: in full, a star's flux error is
// a third larger; at a half the output scores below the one sample's).
// Whether the footprint's sides run along the texture's rows and columns,
// each the texture's pixel or a whole fraction of it (½, ⅓ …): the output's
// lattice is then the texture's, or a finer one in step with it, and one
// bicubic sample per output pixel already keeps every star's light (the
// kernel's weights sum to one at every whole-pixel spacing) and gives the
// texture back at its own pixel centres, which the quarters' mean would
// blur a little.
bool alongTheTexturesLattice(const Footprint& f)
{
    constexpr double kSlack = 1e-9;
    auto wholeFraction = [](double side) {
        const double k = 1 / std::fabs(side);
        return k > 1 - kSlack && std::fabs(k - std::round(k)) < kSlack * k;
    };
    return std::fabs(f.ay) < kSlack && std::fabs(f.bx) < kSlack && wholeFraction(f.ax) && wholeFraction(f.by);
}

// The four quarter samples' weights (addMatchedWeights with AreaCubic at a
// quarter's weight each), added to the grid `w` whose first tap is one
// pixel before (left, top): the kernel's phases of all four at once, a
// sample to a lane, with the same operations in the same order as one
// sample's.
template <int G>
void addQuarterWeights(const double (&x)[4], const double (&y)[4], const taps::TapBase (&base)[4],
                       const taps::BlurChange& change, int32_t left, int32_t top, float (&w)[G][G])
{
    alignas(16) float fx[4], fy[4];
    for (int i = 0; i < 4; ++i) {
        fx[i] = float(x[i] - 0.5 - base[i].x);
        fy[i] = float(y[i] - 0.5 - base[i].y);
    }
    // Tap n's weight and derivatives, a sample to a lane; then transposed,
    // each sample's four taps as one vector.
    struct Phases {
        __m128 w[4], d1[4], d2[4];
    };
    auto phases = [](const __m128 f) {
        Phases p;
        kernels::Bicubic::weights(f, p.w);
        kernels::AreaCubic::derivatives(f, p.d1, p.d2);
        _MM_TRANSPOSE4_PS(p.w[0], p.w[1], p.w[2], p.w[3]);
        _MM_TRANSPOSE4_PS(p.d1[0], p.d1[1], p.d1[2], p.d1[3]);
        _MM_TRANSPOSE4_PS(p.d2[0], p.d2[1], p.d2[2], p.d2[3]);
        return p;
    };
    const Phases px = phases(_mm_load_ps(fx)), py = phases(_mm_load_ps(fy));
    constexpr float kWeight = 0.25f;
    for (int i = 0; i < 4; ++i) {
        // Along y, each row's three factors.
        float along[4], down[4], cross[4];
        _mm_storeu_ps(along, _mm_mul_ps(_mm_set1_ps(kWeight), py.w[i]));
        _mm_storeu_ps(down, _mm_mul_ps(_mm_set1_ps(kWeight * change.yy), py.d2[i]));
        _mm_storeu_ps(cross, _mm_mul_ps(_mm_set1_ps(kWeight * change.xy), py.d1[i]));
        taps::addWeightRows4(px.w[i], px.d1[i], px.d2[i], change.xx, along, down, cross, w, base[i].y - top,
                             base[i].x - left);
    }
}

template <typename Pixel>
void areaCells(const RasterView& texture, double tx, double ty, const Footprint& f, taps::SumsFor<Pixel>& sums)
{
    constexpr float kShare = 0.75f;
    taps::BlurChange change = cellBlurChange(f, 2, 2);
    change.xx *= kShare, change.yy *= kShare, change.xy *= kShare;
    const double width = texture.width, rows = texture.rows;
    double x[4], y[4];
    taps::TapBase base[4];
    int k = 0;
    for (const double t : {-0.25, 0.25})
        for (const double s : {-0.25, 0.25}) {
            x[k] = tx + f.ax * s + f.bx * t;
            y[k] = ty + f.ay * s + f.by * t;
            onSphere(x[k], y[k], width, rows);
            base[k] = taps::tapBase(texture, x[k], y[k]);
            ++k;
        }
    // The four samples' taps overlap: where they lie within a 5 × 5 or
    // 6 × 6 window (all but the footprints that cross the wrap column or a
    // pole), their weights are summed first and the texture read once for
    // them all, each pixel once rather than up to four times.
    const int32_t left = std::min({base[0].x, base[1].x, base[2].x, base[3].x});
    const int32_t top = std::min({base[0].y, base[1].y, base[2].y, base[3].y});
    const int32_t across = std::max({base[0].x, base[1].x, base[2].x, base[3].x}) - left;
    const int32_t down = std::max({base[0].y, base[1].y, base[2].y, base[3].y}) - top;
    auto folded = [&](auto size) {
        constexpr int G = decltype(size)::value;
        float w[G][G] = {};
        addQuarterWeights(x, y, base, change, left, top, w);
        taps::accumulateGrid<G, Pixel>(texture, left - 1, top - 1, w, sums);
    };
    if (across <= 1 && down <= 1)
        folded(std::integral_constant<int, 5>{});
    else if (across <= 2 && down <= 2)
        folded(std::integral_constant<int, 6>{});
    else
        for (int i = 0; i < 4; ++i)
            taps::accumulateMatched<kernels::AreaCubic, Pixel>(texture, x[i], y[i], 0.25f, change, sums);
}

template <typename Kernel, typename Pixel>
void footprintSample(const RasterView& texture, double tx, double ty, const Footprint& f, uint8_t* colour)
{
    // Most footprints need one sample: known without a square root.
    constexpr double kOneSample = 1.75 * 1.75;
    const double a2 = f.ax * f.ax + f.ay * f.ay, b2 = f.bx * f.bx + f.by * f.by;
    int32_t n = a2 <= kOneSample ? 1 : AreaSamplesAlong(std::sqrt(a2));
    int32_t m = b2 <= kOneSample ? 1 : AreaSamplesAlong(std::sqrt(b2));
    if (n * m > kMaxAreaSamplesInAll) {
        // Both sides long: a sliver along a row by a texture pole. Fewer
        // samples along each keep the cost bounded where the texture's rows
        // are smooth anyway.
        const double scale = std::sqrt(double(n) * m / kMaxAreaSamplesInAll);
        n = std::max(1, int32_t(n / scale));
        m = std::max(1, int32_t(m / scale));
    }
    taps::SumsFor<Pixel> sums = taps::startSums<Pixel>(texture, tx, ty);
    // A kernel that matches its blur to the patch each sample stands for:
    // a cell of the footprint, a / n by b / m.
    [[maybe_unused]] taps::BlurChange change;
    // The area filter's long footprints take plain bicubic samples: a
    // smaller output through `area` stays `bicubic`'s, byte for byte.
    constexpr bool matched = kernels::MatchesFootprints<Kernel> && !std::is_same_v<Kernel, kernels::AreaCubic>;
    if constexpr (matched)
        change = cellBlurChange(f, n, m);
    auto sample = [&](double x, double y, float weight) {
        if constexpr (matched)
            taps::accumulateMatched<Kernel, Pixel>(texture, x, y, weight, change, sums);
        else
            taps::accumulate<Kernel, Pixel>(texture, x, y, weight, sums);
    };
    if constexpr (std::is_same_v<Kernel, kernels::AreaCubic>) {
        if (n == 1 && m == 1 && !alongTheTexturesLattice(f)) {
            areaCells<Pixel>(texture, tx, ty, f, sums);
            taps::store<Pixel>(sums, texture, tx, ty, colour);
            return;
        }
    }
    if (n == 1 && m == 1) {
        sample(tx, ty, 1.0f);
    } else {
        const double width = texture.width, rows = texture.rows;
        const float weight = 1.0f / float(n * m);
        for (int32_t j = 0; j < m; ++j) {
            const double t = (j + 0.5) / m - 0.5;
            for (int32_t i = 0; i < n; ++i) {
                const double s = (i + 0.5) / n - 0.5;
                double x = tx + f.ax * s + f.bx * t;
                double y = ty + f.ay * s + f.by * t;
                onSphere(x, y, width, rows);
                sample(x, y, weight);
            }
        }
    }
    taps::store<Pixel>(sums, texture, tx, ty, colour);
}

template <typename Kernel, typename Pixel, typename Mapping>
void footprintRows(const Mapping& mapping, const RasterView& texture, const RasterTarget& output,
                   int32_t y0, int32_t y1)
{
    // Each tile row is mapped, and the texture lines around its centres asked
    // for, while the row before is sampled: the texture is read along a
    // curve that no hardware prefetcher follows.
    double tx[2][kTileColumns], ty[2][kTileColumns];
    Footprint footprints[2][kTileColumns];
    forEachTileRow(output.firstColumn, output.width, y0, y1, [&](int32_t y, int32_t x0, int32_t count) {
        const int now = y & 1;
        if (y == y0) mapping.mapColumns(y, x0, count, tx[now], ty[now], footprints[now]);
        if (y + 1 < y1) {
            mapping.mapColumns(y + 1, x0, count, tx[!now], ty[!now], footprints[!now]);
            for (int32_t i = 0; i < count; ++i)
                taps::prefetch<Kernel, Pixel>(texture, tx[!now][i], ty[!now][i]);
        }
        uint8_t* out = output.row(y) + size_t(x0 - output.firstColumn) * Pixel::kBytes;
        for (int32_t i = 0; i < count; ++i)
            footprintSample<Kernel, Pixel>(texture, tx[now][i], ty[now][i], footprints[now][i],
                                           out + size_t(i) * Pixel::kBytes);
    });
}

} // namespace

int32_t AreaSamplesAlong(double length)
{
    // A side up to three quarters of a pixel past one pixel keeps one
    // sample: the bicubic kernel already spans it, and a second sample would
    // only blur.
    const double n = std::ceil(length - 0.75);
    return n <= 1 ? 1 : n >= kMaxAreaSamples ? kMaxAreaSamples : int32_t(n);
}

void AreaSample(const RasterView& texture, double tx, double ty, const Footprint& footprint, uint8_t* colour)
{
    taps::withFilterPixel(texture, [&](auto pixel) {
        footprintSample<kernels::AreaCubic, decltype(pixel)>(texture, tx, ty, footprint, colour);
    });
}

void FootprintSample(const RasterView& texture, FilterKind filter, double tx, double ty, const Footprint& footprint,
                     uint8_t* colour)
{
    taps::withFilterPixel(texture, [&](auto pixel) {
        kernels::withKernel(filter, [&](auto kernel) {
            footprintSample<decltype(kernel), decltype(pixel)>(texture, tx, ty, footprint, colour);
        });
    });
}

namespace {

template <typename Mapping>
void footprintRowsOf(const Mapping& mapping, const RasterView& texture, FilterKind filter,
                     const RasterTarget& output, int32_t y0, int32_t y1)
{
    taps::withFilterPixel(texture, [&](auto pixel) {
        kernels::withKernel(filter, [&](auto kernel) {
            footprintRows<decltype(kernel), decltype(pixel)>(mapping, texture, output, y0, y1);
        });
    });
}

} // namespace

void FootprintRows(const SamplingMap& mapping, const RasterView& texture, FilterKind filter,
                   const RasterTarget& output, int32_t y0, int32_t y1)
{
    footprintRowsOf(mapping, texture, filter, output, y0, y1);
}

void FootprintRows(const FormMapping& mapping, const RasterView& texture, FilterKind filter,
                   const RasterTarget& output, int32_t y0, int32_t y1)
{
    footprintRowsOf(mapping, texture, filter, output, y0, y1);
}

} // namespace gyrelle
