#include "projection/filters/FilterKernels.h"

namespace gyrelle::kernels {

namespace {

double lanczos3(double x)
{
    constexpr double kPi = 3.141592653589793;
    if (x == 0) return 1.0;
    if (std::fabs(x) >= 3) return 0.0;
    const double px = kPi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

Lanczos3::Table makeTable()
{
    Lanczos3::Table t{};
    for (int p = 0; p <= Lanczos3::kPhases; ++p) {
        const double f = double(p) / Lanczos3::kPhases;
        double w[6], sum = 0;
        for (int n = 0; n < 6; ++n) sum += w[n] = lanczos3(f - (n - 2)); // taps at −2 … 3
        for (int n = 0; n < 6; ++n) t[size_t(p)][size_t(n)] = float(w[n] / sum);
    }
    return t;
}

double lanczos5(double x)
{
    constexpr double kPi = 3.141592653589793;
    if (x == 0) return 1.0;
    if (std::fabs(x) >= 5) return 0.0;
    const double px = kPi * x;
    return 5.0 * std::sin(px) * std::sin(px / 5.0) / (px * px);
}

// The ten weights of `kernel`, scaled to sum to 1, for a sample at phase f
// (any real f: the derivatives below step a little past 0 and 1 with the
// same taps).
void tenWeights(double (*kernel)(double), double f, double* w)
{
    double sum = 0;
    for (int n = 0; n < 10; ++n) sum += w[n] = kernel(f - (n - 4)); // taps at −4 … 5
    for (int n = 0; n < 10; ++n) w[n] /= sum;
}

std::array<TenTapPhase, 2049> makeTenTapTable(double (*kernel)(double))
{
    // Central differences of the normalised weights: their sums stay 0, so
    // a flat texture stays flat whatever the footprint asks.
    constexpr double kStep = 1e-3;
    constexpr int kPhases = 2048;
    std::array<TenTapPhase, kPhases + 1> t{};
    for (int p = 0; p <= kPhases; ++p) {
        const double f = double(p) / kPhases;
        double w[10], below[10], above[10];
        tenWeights(kernel, f, w);
        tenWeights(kernel, f - kStep, below);
        tenWeights(kernel, f + kStep, above);
        for (size_t n = 0; n < 10; ++n) {
            t[size_t(p)].w[n] = float(w[n]);
            t[size_t(p)].d1[n] = float((above[n] - below[n]) / (2 * kStep));
            t[size_t(p)].d2[n] = float((above[n] - 2 * w[n] + below[n]) / (kStep * kStep));
        }
    }
    return t;
}

// The cubic B-spline.
double bSpline3(double x)
{
    x = std::fabs(x);
    if (x < 1) return 2.0 / 3.0 - x * x + x * x * x / 2;
    if (x < 2) return (2 - x) * (2 - x) * (2 - x) / 6;
    return 0;
}

// The cardinal cubic spline at x: the B-splines at every whole k weighted by
// √3 z^|k|, z = √3 − 2, the inverse of the B-spline's own values at whole
// spacings (1/6, 2/3, 1/6), so that it is 1 at 0 and 0 at every other whole
// number.
double cardinalSpline(double x)
{
    const double z = std::sqrt(3.0) - 2;
    const double k0 = std::floor(x);
    double sum = 0;
    for (double k = k0 - 1; k <= k0 + 2; ++k) sum += std::sqrt(3.0) * std::pow(z, std::fabs(k)) * bSpline3(x - k);
    return sum;
}

} // namespace

const Lanczos5::Table& Lanczos5::table()
{
    static const Table t = makeTenTapTable(lanczos5);
    return t;
}

const CardinalSpline::Table& CardinalSpline::table()
{
    static const Table t = makeTenTapTable(cardinalSpline);
    return t;
}

const Lanczos3::Table& Lanczos3::table()
{
    static const Table t = makeTable();
    return t;
}

} // namespace gyrelle::kernels
