/*
 * Makes output pixels by turning each one's direction into the sky's frame and asking a sampler
 * for the value there. Both samplers weigh four neighbouring pixels and fall back on blend when a
 * sample is not finite; blend in turn calls their nearest lookup where too little valid weight is
 * left. SkyRows also uses blend for its area means, while SkyPixelMeans counts valid samples
 * itself, as its sub-cells weigh the same. The number of sub-cells it is given is what
 * SubcellsPerSide works out.
 */
#include "projection/healpix/SkySampling.h"

#include "platform/HalfFloat.h"
#include "projection/SphereAngles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace gyrelle {

namespace {

// Sizes the stack buffers below, so no sampler may have more channels than this.
constexpr int kMaxChannels = 3;

// The blend of `taps` samples of `channels` channels with their weights,
// holes left out (the rule at the top of the header). `under` gives the
// value under the centre when a channel's valid samples weigh half or less.
template <typename Under>
void blend(const float* samples, const double* weights, int taps, int channels, float* out, Under&& under)
{
    // Summed in the same order as the valid weights below, so the two are exactly equal when a
    // channel has no hole.
    double total = 0;
    for (int k = 0; k < taps; ++k) total += weights[k];
    bool needUnder = false;
    for (int c = 0; c < channels; ++c) {
        double sum = 0, weight = 0;
        for (int k = 0; k < taps; ++k) {
            const float v = samples[k * channels + c];
            if (std::isfinite(v)) {
                sum += weights[k] * double(v);
                weight += weights[k];
            }
        }
        // With weights 0.4, 0.3, 0.2 and 0.1, a hole in the first leaves 0.6 and the sum is
        // divided by that; holes in the first and third leave 0.4, too little. The test against 0
        // keeps a zero total from being divided by.
        if (weight > 0.5 * total && weight > 0)
            out[c] = float(weight == total ? sum / total : sum / weight);
        else
            needUnder = true;
    }
    if (!needUnder)
        return;
    // Fetched at most once, since it yields all channels together. The second pass repeats the
    // test so that only the channels that failed it are replaced, and those already blended stay.
    float centre[kMaxChannels];
    under(centre);
    for (int c = 0; c < channels; ++c) {
        double weight = 0;
        for (int k = 0; k < taps; ++k)
            if (std::isfinite(samples[k * channels + c])) weight += weights[k];
        if (!(weight > 0.5 * total && weight > 0)) out[c] = centre[c];
    }
}

bool allFinite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

} // namespace

// --- HEALPix maps -----------------------------------------------------------

HealpixSampler::HealpixSampler(const HealpixView& map) : map_(map), grid_(map.nside, map.nested) {}

// The sphere's 4 pi shared among 12 N² equal pixels gives pi / (3 N²) each; this is the square
// root of that area.
double HealpixSampler::pixelSide() const { return std::sqrt(kPi / 3) / double(map_.nside); }

void HealpixSampler::nearest(const SkyDirection& d, float* out) const
{
    // The grid was built with the map's own numbering, so the pixel number indexes the values
    // directly. Widening before the product keeps large maps from overflowing int.
    const float* v = map_.values + size_t(grid_.pixelAt(d)) * size_t(map_.channels);
    for (int c = 0; c < map_.channels; ++c) out[c] = v[c];
}

void HealpixSampler::interpolated(const SkyDirection& d, float* out) const
{
    int64_t pixels[4];
    double weights[4];
    grid_.interpolation(d, pixels, weights);
    const int n = map_.channels;
    float samples[4 * kMaxChannels];
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < n; ++c) samples[k * n + c] = map_.values[size_t(pixels[k]) * size_t(n) + size_t(c)];
    // The usual case: the bilinear weights sum to 1, so without holes no division is needed.
    if (allFinite(samples, 4 * n)) {
        for (int c = 0; c < n; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += weights[k] * double(samples[k * n + c]);
            out[c] = float(sum);
        }
        return;
    }
    blend(samples, weights, 4, n, out, [&](float* centre) { nearest(d, centre); });
}

// --- equirectangular textures -----------------------------------------------

EquirectSampler::EquirectSampler(const RasterView& texture)
    : texture_(texture), channels_(texture.channels >= 3 ? 3 : 1)
{
}

double EquirectSampler::pixelSide() const { return kTwoPi / std::max(texture_.width, 1); }

// Does no range check: x and y must already lie inside the texture. Steps by the full pixel size
// but reads only channels_ samples, which is how alpha is passed over. memcpy is used because the
// bytes need not be aligned for the wider types.
void EquirectSampler::load(int32_t x, int32_t y, float* out) const
{
    const uint8_t* p = texture_.row(y) + size_t(x) * texture_.pixelBytes();
    for (int c = 0; c < channels_; ++c) {
        switch (texture_.sample) {
        case SampleType::U8: out[c] = float(p[c]) / 255.0f; break;
        case SampleType::U16: {
            uint16_t v;
            std::memcpy(&v, p + 2 * c, 2);
            out[c] = float(v) / 65535.0f;
            break;
        }
        case SampleType::F32: std::memcpy(out + c, p + 4 * c, 4); break;
        case SampleType::F16: {
            uint16_t h;
            std::memcpy(&h, p + 2 * c, 2);
            out[c] = halfToFloat(h);
            break;
        }
        }
    }
}

void EquirectSampler::nearest(const SkyDirection& d, float* out) const
{
    double x = 0, y = 0;
    gridPositionOfDirection(d, texture_.width, texture_.rows, x, y);
    // A position equal to the width or the row count, as on the far edge, would index one past the
    // end, so it is held to the last column or row.
    load(std::min(int32_t(x), texture_.width - 1), std::min(int32_t(y), texture_.rows - 1), out);
}

void EquirectSampler::interpolated(const SkyDirection& d, float* out) const
{
    const int32_t w = texture_.width, r = texture_.rows;
    double x = 0, y = 0;
    gridPositionOfDirection(d, w, r, x, y);
    // Pixel centres lie at half-integers, so the shift puts them on whole numbers: x = 10.25 gives
    // fx = 9.75, hence column 9 with weight 0.25 and column 10 with 0.75.
    const double fx = x - 0.5, fy = y - 0.5;
    // floor, not a cast, as fx and fy can be as low as −0.5: that must give −1, where a cast would
    // give 0 and a negative fraction.
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double ax = fx - x0, ay = fy - y0;
    const double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    float samples[4 * kMaxChannels];
    for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the column and bit 1 the row, the order in which the weights are
        // listed.
        int32_t col = int32_t(x0) + (k & 1), row = int32_t(y0) + (k >> 1);
        // A row past a pole is the row beside it, half a turn round.
        if (row < 0 || row >= r) {
            // In a texture 360 wide, row −1 at column 10 becomes row 0 at column 190.
            row = row < 0 ? 0 : r - 1;
            col += w / 2;
        }
        // Must follow the half turn, which can itself push the column past the width.
        col = sphereColumn(col, w);
        load(col, row, samples + k * channels_);
    }
    if (texture_.sample != SampleType::F32 || texture_.allFinite || allFinite(samples, 4 * channels_)) {
        for (int c = 0; c < channels_; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += weights[k] * double(samples[k * channels_ + c]);
            out[c] = float(sum);
        }
        return;
    }
    blend(samples, weights, 4, channels_, out, [&](float* centre) { nearest(d, centre); });
}

// --- outputs ----------------------------------------------------------------

void SkyRows(const SkySampler& sky, const SkyTurn& turn, FilterKind filter, SkyGrid output, int32_t y0, int32_t y1,
             float* rows, size_t rowFloats)
{
    const int n = sky.channels();
    const double w = output.width, r = output.rows;
    std::vector<double> cosPhi(size_t(output.width)), sinPhi(size_t(output.width));
    for (int32_t x = 0; x < output.width; ++x) {
        // Longitude falls from pi at the left edge to −pi at the right, taken at column centres: a
        // width of 4 gives 3 pi / 4, pi / 4, −pi / 4 and −3 pi / 4. It is the same for every row,
        // so its sines and cosines are tabulated once.
        const double phi = kPi - kTwoPi * (x + 0.5) / w;
        cosPhi[size_t(x)] = std::cos(phi);
        sinPhi[size_t(x)] = std::sin(phi);
    }
    const double side = sky.pixelSide();
    std::vector<float> samples;
    std::vector<double> weights;
    for (int32_t y = y0; y < y1; ++y) {
        float* out = rows + size_t(y - y0) * rowFloats;
        const double theta = kPi * (y + 0.5) / r;
        const double sinTheta = std::sin(theta), cosTheta = std::cos(theta);
        // The area filter's grid of samples over each pixel of this row:
        // about one per sky pixel along each side.
        int32_t along = 1, down = 1;
        if (filter == FilterKind::Area) {
            // A pixel narrows with sin theta but keeps its height. If sky pixels are 0.3 of an
            // output pixel at the equator, that pixel takes ceil(3.33) = 4 samples along; where
            // sin theta is 0.5 it takes ceil(1.67) = 2.
            const double wide = kTwoPi / w * std::max(sinTheta, std::sin(kPi / r) / 2), tall = kPi / r;
            along = std::clamp(int32_t(std::ceil(wide / side)), 1, 64);
            down = std::clamp(int32_t(std::ceil(tall / side)), 1, 64);
        }
        for (int32_t x = 0; x < output.width; ++x, out += n) {
            const SkyDirection d =
                turn({sinTheta * cosPhi[size_t(x)], sinTheta * sinPhi[size_t(x)], cosTheta});
            if (filter == FilterKind::Nearest) {
                sky.nearest(d, out);
                continue;
            }
            // Filters other than Area leave both counts at 1, and so does Area where the sky's
            // pixels are no smaller than the output's; one bilinear read at the centre is then
            // enough.
            if (along * down == 1) {
                sky.interpolated(d, out);
                continue;
            }
            // The mean over the pixel's patch, each sample weighted by the
            // area it stands for (sin theta of its row).
            const int taps = along * down;
            samples.resize(size_t(taps * n));
            weights.resize(size_t(taps));
            for (int32_t j = 0; j < down; ++j) {
                // Samples sit at the centres of equal steps: with down = 2, row 0 is read at 0.25
                // and 0.75 of its height.
                const double t = kPi * (y + (j + 0.5) / down) / r;
                const double st = std::sin(t), ct = std::cos(t);
                for (int32_t i = 0; i < along; ++i) {
                    const double phi = kPi - kTwoPi * (x + (i + 0.5) / along) / w;
                    const int k = j * along + i;
                    sky.interpolated(turn({st * std::cos(phi), st * std::sin(phi), ct}), samples.data() + k * n);
                    weights[size_t(k)] = st;
                }
            }
            // The weights do not sum to 1, which blend allows for by dividing by their total. The
            // fallback reads at d, the centre of the whole output pixel.
            blend(samples.data(), weights.data(), taps, n, out, [&](float* centre) { sky.nearest(d, centre); });
        }
    }
}

int SubcellsPerSide(const HealpixGrid& grid, double skyPixelSide)
{
    const double side = std::sqrt(kPi / 3) / double(grid.nside());
    // The small subtraction keeps a ratio that rounding has lifted just above a whole number from
    // gaining a cell: a grid of Nside 64 over a HEALPix sky of Nside 128 has ratio 2 and gets 2
    // cells, not 3.
    const double f = std::ceil(side / skyPixelSide - 1e-9);
    // Clamped while still a double, so that a huge ratio cannot overflow the conversion to int.
    int cells = int(std::clamp(f, 1.0, 64.0));
    // The sub-cells form a grid of Nside N·f, which must stay numberable.
    while (cells > 1 && grid.nside() * cells > kLargestHealpixNside) --cells;
    return cells;
}

void SkyPixelMeans(const SkySampler& sky, const SkyTurn& turn, const HealpixGrid& grid, int subcells,
                   int64_t first, int64_t count, float* out)
{
    const int n = sky.channels();
    const int taps = subcells * subcells;
    std::vector<SkyDirection> centres(static_cast<size_t>(taps));
    std::vector<float> samples(size_t(taps * n));
    for (int64_t p = first; p < first + count; ++p, out += n) {
        grid.subcellCentres(p, subcells, centres.data());
        // The centres are in the output grid's frame; turn carries each into the sky's before it
        // is read.
        for (int k = 0; k < taps; ++k) sky.interpolated(turn(centres[size_t(k)]), samples.data() + k * n);
        for (int c = 0; c < n; ++c) {
            double sum = 0;
            int valid = 0;
            for (int k = 0; k < taps; ++k) {
                const float v = samples[size_t(k * n + c)];
                if (std::isfinite(v)) {
                    sum += double(v);
                    ++valid;
                }
            }
            // Exactly half is not enough: of 4 sub-cells, 2 valid ones give NaN, while 3 give the
            // mean of those three. The test also keeps valid from being 0 in the division.
            out[c] = 2 * valid > taps ? float(sum / valid) : std::numeric_limits<float>::quiet_NaN();
        }
    }
}

} // namespace gyrelle
