/*
 * Computes a test sky from formulas on the unit sphere, a smooth colour pattern plus Gaussian
 * stars, and renders it to a longitude-latitude grid. Because the sky is known in every direction,
 * a turned view is computed directly and not resampled from another picture. For the pattern,
 * render takes each output sample back to the texture's frame; for the stars, it carries each
 * centre forward to the output's frame and adds light to the pixels around it. The stars are fixed
 * at construction, and rendering only reads them. Longitudes and latitudes are in degrees, star
 * widths in radians.
 */
#include "AnalyticSky.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace skybench {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180.0;
}

// The z axis points to latitude 90 and the x axis to longitude 0 on the equator, so (90, 0) gives
// (0, 1, 0). The result has unit length, which the chord formula in render relies on.
Vec direction(double longitude, double latitude)
{
    const double l = longitude * kDegree, p = latitude * kDegree;
    return {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)};
}

// The inverse of direction, with longitude from -180 to 180. Taking the latitude by atan2 keeps it
// accurate near the poles, where asin(z) loses digits, and does not need a unit vector.
void angles(const Vec& v, double& longitude, double& latitude)
{
    longitude = std::atan2(v.y, v.x) / kDegree;
    latitude = std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)) / kDegree;
}

double Grid::xAt(double longitude) const
{
    double x = (longitude + 180.0) * width / 360.0;
    // Subtracting whole widths brings any longitude into the image, negative ones included. At
    // width 4096, longitude 190 gives 4209.8 and wraps to 113.8.
    x -= width * std::floor(x / width);
    return x;
}

Rotation::Rotation(double latitude, double longitude, double scroll)
{
    // output = Rz(o_lon_p) · P(beta) · Rz(−lon_0) · texture, where P takes
    // (X, Y, Z) to (sin b X + cos b Z, Y, −cos b X + sin b Z).
    const double b = latitude * kDegree;
    const double lon0 = (180.0 - longitude) * kDegree, lonP = (scroll - 180.0) * kDegree;
    // The rightmost matrix, a, acts first, then p, then c. At latitude 90 p is the identity, so
    // the whole is a turn about z by longitude + scroll, and the angles 90, 0, 0 leave the sky as
    // it is.
    const double a[3][3] = {{std::cos(-lon0), -std::sin(-lon0), 0}, {std::sin(-lon0), std::cos(-lon0), 0}, {0, 0, 1}};
    const double p[3][3] = {{std::sin(b), 0, std::cos(b)}, {0, 1, 0}, {-std::cos(b), 0, std::sin(b)}};
    const double c[3][3] = {{std::cos(lonP), -std::sin(lonP), 0}, {std::sin(lonP), std::cos(lonP), 0}, {0, 0, 1}};
    double pa[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            pa[i][j] = 0;
            for (int k = 0; k < 3; ++k) pa[i][j] += p[i][k] * a[k][j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m_[i][j] = 0;
            for (int k = 0; k < 3; ++k) m_[i][j] += c[i][k] * pa[k][j];
        }
}

Vec Rotation::toOutput(const Vec& v) const
{
    return {m_[0][0] * v.x + m_[0][1] * v.y + m_[0][2] * v.z, m_[1][0] * v.x + m_[1][1] * v.y + m_[1][2] * v.z,
            m_[2][0] * v.x + m_[2][1] * v.y + m_[2][2] * v.z};
}

// Multiplies by the transpose, which is the inverse because the matrix is a product of rotations.
// It undoes toOutput only as long as m_ stays a pure rotation.
Vec Rotation::toTexture(const Vec& v) const
{
    return {m_[0][0] * v.x + m_[1][0] * v.y + m_[2][0] * v.z, m_[0][1] * v.x + m_[1][1] * v.y + m_[2][1] * v.z,
            m_[0][2] * v.x + m_[1][2] * v.y + m_[2][2] * v.z};
}

Sky::Sky(int32_t textureWidth, int count)
{
    // The seed is fixed, so repeated runs with one standard library get the same stars. Each star
    // takes four draws in a set order; adding or reordering a draw changes the stars that follow.
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> unit(0, 1);
    const double pixel = 2 * kPi / textureWidth;
    for (int k = 0; k < count; ++k) {
        // Equal ranges of z cover equal areas of a sphere, so a uniform z spreads the stars
        // evenly. A uniform latitude would crowd them at the poles.
        const double z = 2 * unit(random) - 1, lon = 2 * kPi * unit(random), r = std::sqrt(1 - z * z);
        // Sigma runs from 0.6 to 3 texture pixels at the equator, in radians, so a star's width
        // follows the texture's size while its position does not.
        const double sigma = pixel * (0.6 + 2.4 * unit(random));
        const double peak = 50 + 75 * unit(random);
        stars_.push_back({{r * std::cos(lon), r * std::sin(lon), z}, sigma, peak});
    }
}

// The pattern depends on the direction vector and not on longitude, so it has no seam at ±180 and
// no pinch at the poles. For unit vectors the channels stay between 14 and 130, so one star, whose
// peak is at most 125, still keeps a pixel within 255.
void Sky::smooth(const Vec& v, double* rgb) const
{
    const double u = 0.48 * v.x + 0.60 * v.y + 0.64 * v.z;
    const double w = -0.80 * v.x + 0.36 * v.y + 0.48 * v.z;
    const double t = 0.36 * v.x - 0.71 * v.y + 0.60 * v.z;
    rgb[0] = 70 + 30 * u + 20 * w * w + 8 * std::sin(4 * t);
    rgb[1] = 60 + 25 * w + 15 * u * w + 6 * std::cos(5 * u);
    rgb[2] = 80 + 20 * u - 20 * w + 10 * t * t;
}

std::vector<float> Sky::render(const Grid& grid, const Rotation* frame, bool starsToo) const
{
    const int32_t w = grid.width, h = grid.height;
    std::vector<float> out(size_t(w) * h * 3);
    // The smooth pattern: 3 × 3 samples a pixel, weighted by the cosine of
    // their latitude (a pixel's area on the sphere).
    constexpr int kSmooth = 3;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0}, weights = 0;
            for (int j = 0; j < kSmooth; ++j)
                for (int i = 0; i < kSmooth; ++i) {
                    const double lat = grid.latitudeAt(y + (j + 0.5) / kSmooth);
                    const Vec d = direction(grid.longitudeAt(x + (i + 0.5) / kSmooth), lat);
                    double rgb[3];
                    smooth(frame ? frame->toTexture(d) : d, rgb);
                    const double c = std::cos(lat * kDegree);
                    for (int k = 0; k < 3; ++k) sum[k] += c * rgb[k];
                    weights += c;
                }
            float* p = &out[(size_t(y) * w + x) * 3];
            // The channels are stored in the order blue, green, red, the reverse of what smooth
            // returns.
            p[0] = float(sum[2] / weights);
            p[1] = float(sum[1] / weights);
            p[2] = float(sum[0] / weights);
        }
    if (!starsToo) return out;
    // Stars, each over the pixels within 6 sigma of it, 6 × 6 samples a pixel.
    constexpr int kStar = 6;
    for (const Star& s : stars_) {
        // Turning the centre once lets the samples below stay in the output's frame, with no
        // rotation per sample.
        const Vec at = frame ? frame->toOutput(s.at) : s.at;
        double lon, lat;
        angles(at, lon, lat);
        // At 6 sigma the Gaussian has fallen to exp(-18), about 1.5e-8, so what is cut off is
        // under 0.00001 even for the brightest star.
        const double reach = 6 * s.sigma / kDegree; // degrees
        const int32_t y0 = std::max(0, int32_t(std::floor(grid.yAt(std::min(90.0, lat + reach)))));
        const int32_t y1 = std::min(h - 1, int32_t(std::floor(grid.yAt(std::max(-90.0, lat - reach)))));
        const double widest = std::max(std::fabs(lat) + reach, 0.0);
        int32_t span = w; // columns either side; the whole row near a pole
        // Columns narrow with the cosine of the latitude, so the span is sized at the star's edge
        // nearest a pole. With reach 0.5 and widest 60 at width 4096, it is ceil(11.4) + 2 = 14.
        // From 89 degrees on, the cosine nears 0 and the whole row is taken.
        if (widest < 89.0) span = int32_t(std::ceil(reach / std::cos(widest * kDegree) * w / 360.0)) + 2;
        const int32_t xc = int32_t(grid.xAt(lon));
        // When the span would cover the row, it is walked once from 0 to w - 1. Otherwise wrapped
        // columns would be visited twice and get the star's light twice.
        const int32_t xs = span * 2 + 1 >= w ? 0 : xc - span, xe = span * 2 + 1 >= w ? w - 1 : xc + span;
        const double twoSigma2 = 2 * s.sigma * s.sigma;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t xx = xs; xx <= xe; ++xx) {
                // The % operator keeps the sign of a negative column, so w is added before the
                // second %: at width 4096, column -3 becomes 4093.
                const int32_t x = ((xx % w) + w) % w;
                double sum = 0, weights = 0;
                for (int j = 0; j < kStar; ++j) {
                    const double plat = grid.latitudeAt(y + (j + 0.5) / kStar);
                    const double c = std::cos(plat * kDegree);
                    for (int i = 0; i < kStar; ++i) {
                        const Vec d = direction(grid.longitudeAt(x + (i + 0.5) / kStar), plat);
                        const double chord2 = 2 * (1 - dot(d, at)); // the angle squared, to a part in 10^6 here
                        sum += c * std::exp(-chord2 / twoSigma2);
                        weights += c;
                    }
                }
                // The pixel gets the area-weighted mean of the star's profile, so a narrow star
                // peaks below s.peak. Equal amounts go to all three channels, and overlapping
                // stars add up without a clamp.
                const float add = float(s.peak * sum / weights);
                float* p = &out[(size_t(y) * w + x) * 3];
                p[0] += add;
                p[1] += add;
                p[2] += add;
            }
    }
    return out;
}

} // namespace skybench
