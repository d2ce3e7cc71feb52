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

} // namespace

const Lanczos3::Table& Lanczos3::table()
{
    static const Table t = makeTable();
    return t;
}

} // namespace gyrelle::kernels
