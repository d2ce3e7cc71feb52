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
// pixel's centre. The filter covers it with an n × m grid of cells, n and m
// following the lengths of a and b (about one cell per texture pixel along
// each side), and takes the mean of one sample per cell.
// What a sample reads is the texture as pixel means: the quadratic spline
// whose mean over every texture pixel is that pixel's value. Its mean over
// a patch one texture pixel wide is the cardinal cubic spline through the
// pixel values (kernels::CardinalSpline), and over a cell of another size
// that kernel with its blur changed by the difference of the two patches'
// (FilterTaps.h's accumulateMatched). So
//   - where the footprint is no longer than about a pixel either way (1 : 1
//     or a larger output), one sample is the mean over the footprint: a
//     star keeps its light, since the spline keeps every texture pixel's
//     total, and on the texture's own lattice, unturned, the sample is the
//     texture itself;
//   - where it is longer, the cells lie about a pixel apart over the whole
//     footprint and their mean is the footprint's mean, so brightness is
//     conserved and nothing aliases when shrinking;
//   - near a texture pole the footprint stretches along the row, following
//     1 / cos(latitude), and the cells follow it.
// A point of an interpolated texture read once per output pixel would not
// do as well: the output's lattice lies at an angle to the texture's, and
// the interpolation's detail past the texture's finest aliases into each
// pixel's total, by up to 1 % of a sharp star's light.
// Samples that fall past a pole continue across it (row −1 − k at column
// c + W / 2), past the last column they wrap: the footprint is one on the
// sphere, not on the picture.
// The interpolating filters take the same mean, each sample a point of their
// own kernel (lanczos5's matched as the area filter's are), when the output
// is smaller than the texture (lanczos3 at every size; FilterSampler.h says
// why): where the footprint is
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
#include <climits>
#include <type_traits>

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

// The blur change as far as the second-order terms of accumulateMatched
// follow it. They hold for cells of about a pixel; a cell much longer (where
// a sliver by a texture pole or a strong shrink spreads its samples more
// than a pixel apart) would take them far past that and ring, so such a
// cell keeps the blur of one a little under two pixels long (a variance of
// 0.2 pixel² more than a texture pixel's), which the samples' spacing
// already smooths.
taps::BlurChange boundedChange(taps::BlurChange change)
{
    constexpr float kMostBlur = 0.1f;
    change.xx = std::min(change.xx, kMostBlur);
    change.yy = std::min(change.yy, kMostBlur);
    change.xy = std::clamp(change.xy, -kMostBlur, kMostBlur);
    return change;
}

// The area filter's samples over an n × m footprint (more than one) whose
// taps overlap: where they all lie within a window of 12, 16 or 24 texture
// pixels a side (all but the footprints that cross the wrap column or a
// pole, or are longer than 15 pixels), their weights are summed first and
// the texture read once for them all, each pixel once rather than up to
// n × m times. Returns false, having read nothing, where they do not.
template <int G, typename Pixel>
void foldedGrid(const RasterView& texture, const double* x, const double* y, const taps::TapBase* base, int32_t count,
                int32_t left, int32_t top, float weight, const taps::BlurChange& change, taps::SumsFor<Pixel>& sums)
{
    using Kernel = kernels::CardinalSpline;
    constexpr int32_t kFirst = -(Kernel::kTaps / 2 - 1);
    float w[G][G] = {};
    if (taps::kTapsAvx2) {
        for (int32_t i = 0; i < count; ++i)
            taps::addMatchedWeights10Avx2(taps::matchedTaps10<Kernel>(x[i], y[i], base[i], weight, change),
                                          &w[base[i].y - top][base[i].x - left], G);
    } else {
        for (int32_t i = 0; i < count; ++i)
            taps::addMatchedWeights<Kernel>(x[i], y[i], base[i], weight, change, w, base[i].y - top, base[i].x - left);
    }
    taps::accumulateGrid<G, Pixel>(texture, left + kFirst, top + kFirst, w, sums);
}

template <typename Pixel>
bool foldedSamples(const RasterView& texture, const double* x, const double* y, int32_t count, float weight,
                   const taps::BlurChange& change, taps::SumsFor<Pixel>& sums)
{
    constexpr int32_t kTaps = kernels::CardinalSpline::kTaps;
    taps::TapBase base[kMaxAreaSamples];
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (int32_t i = 0; i < count; ++i) {
        base[i] = taps::tapBase(texture, x[i], y[i]);
        left = std::min(left, base[i].x), right = std::max(right, base[i].x);
        top = std::min(top, base[i].y), bottom = std::max(bottom, base[i].y);
    }
    const int32_t span = std::max(right - left, bottom - top);
    if (span <= 12 - kTaps)
        foldedGrid<12, Pixel>(texture, x, y, base, count, left, top, weight, change, sums);
    else if (span <= 16 - kTaps)
        foldedGrid<16, Pixel>(texture, x, y, base, count, left, top, weight, change, sums);
    else if (span <= 24 - kTaps)
        foldedGrid<24, Pixel>(texture, x, y, base, count, left, top, weight, change, sums);
    else
        return false;
    return true;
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
    constexpr bool matched = kernels::MatchesFootprints<Kernel>;
    constexpr bool area = std::is_same_v<Kernel, kernels::CardinalSpline>;
    [[maybe_unused]] taps::BlurChange change;
    if constexpr (matched) {
        change = cellBlurChange(f, n, m);
        if constexpr (area) change = boundedChange(change);
    }
    auto sample = [&](double x, double y, float weight) {
        if constexpr (matched)
            taps::accumulateMatched<Kernel, Pixel>(texture, x, y, weight, change, sums);
        else
            taps::accumulate<Kernel, Pixel>(texture, x, y, weight, sums);
    };
    if (n == 1 && m == 1) {
        sample(tx, ty, 1.0f);
    } else {
        const double width = texture.width, rows = texture.rows;
        const float weight = 1.0f / float(n * m);
        // At most kMaxAreaSamples: a side cut down to one keeps the other's
        // samples up to kMaxAreaSamplesInAll times the cut's square root.
        double xs[kMaxAreaSamples], ys[kMaxAreaSamples];
        int32_t count = 0;
        for (int32_t j = 0; j < m; ++j) {
            const double t = (j + 0.5) / m - 0.5;
            for (int32_t i = 0; i < n; ++i) {
                const double s = (i + 0.5) / n - 0.5;
                double x = tx + f.ax * s + f.bx * t;
                double y = ty + f.ay * s + f.by * t;
                onSphere(x, y, width, rows);
                xs[count] = x, ys[count] = y, ++count;
            }
        }
        bool folded = false;
        if constexpr (area) folded = foldedSamples<Pixel>(texture, xs, ys, count, weight, change, sums);
        if (!folded)
            for (int32_t i = 0; i < count; ++i) sample(xs[i], ys[i], weight);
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
    // sample: the kernel already spans it (and the area filter's sample is
    // blurred to the cell's length), and a second sample would only blur.
    const double n = std::ceil(length - 0.75);
    return n <= 1 ? 1 : n >= kMaxAreaSamples ? kMaxAreaSamples : int32_t(n);
}

void AreaSample(const RasterView& texture, double tx, double ty, const Footprint& footprint, uint8_t* colour)
{
    taps::withFilterPixel(texture, [&](auto pixel) {
        footprintSample<kernels::CardinalSpline, decltype(pixel)>(texture, tx, ty, footprint, colour);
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
