#pragma once
// The taps of one kernel sample, shared by the interpolating filters and the
// area filter's samples.
#include "projection/filters/SphereRaster.h"

#include <cmath>
#include <cstdint>

namespace gyrelle::taps {

// A filter's running sums: the colours (premultiplied by alpha when there is
// one) and, in c[3], the alpha.
struct Sums {
    float c[4] = {0, 0, 0, 0};
};

// Adds weight × (the kernel's sample at (tx, ty)). tx lies in [0, W); ty
// anywhere a kernel's taps reach from within the texture.
template <typename Kernel, int Channels>
inline void accumulate(const RasterView& texture, double tx, double ty, float weight, Sums& sums)
{
    constexpr int N = Kernel::kTaps;
    constexpr int kFirst = -(N / 2 - 1);
    const double sx = tx - 0.5, sy = ty - 0.5;
    const double fx = std::floor(sx), fy = std::floor(sy);
    const int32_t ix = int32_t(fx) + kFirst, iy = int32_t(fy) + kFirst;
    float wx[N], wy[N];
    Kernel::weights(float(sx - fx), wx);
    Kernel::weights(float(sy - fy), wy);

    const int32_t width = texture.width;
    int32_t columns[N], across[N];
    for (int n = 0; n < N; ++n) {
        columns[n] = sphereColumn(ix + n, width);
        across[n] = sphereColumn(ix + n + width / 2, width);
    }
    for (int m = 0; m < N; ++m) {
        const SphereRow r = sphereRow(iy + m, texture.rows);
        const uint8_t* line = texture.row(r.row);
        const int32_t* cs = r.acrossPole ? across : columns;
        float h[4] = {0, 0, 0, 0};
        for (int n = 0; n < N; ++n) {
            const uint8_t* p = line + size_t(cs[n]) * Channels;
            if constexpr (Channels == 4) {
                const float a = wx[n] * float(p[3]);
                h[0] += a * float(p[0]);
                h[1] += a * float(p[1]);
                h[2] += a * float(p[2]);
                h[3] += a;
            } else {
                h[0] += wx[n] * float(p[0]);
                h[1] += wx[n] * float(p[1]);
                h[2] += wx[n] * float(p[2]);
            }
        }
        const float v = weight * wy[m];
        for (int k = 0; k < Channels; ++k) sums.c[k] += v * h[k];
    }
}

inline uint8_t roundChannel(float v)
{
    // Half up; anything below −0.5 truncates to at most 0 and is clamped with it.
    const int32_t i = int32_t(v + 0.5f);
    return uint8_t(i < 0 ? 0 : i > 255 ? 255 : i);
}

// The sums as 8-bit channels: unpremultiplied, rounded half up, clamped.
template <int Channels>
inline void store(const Sums& sums, uint8_t* out)
{
    if constexpr (Channels == 4) {
        const float alpha = sums.c[3];
        // Colours were weighted by alpha in 0 … 255; where no weight is left
        // (transparent all round, or a kernel's negative lobes), nothing shows.
        const float scale = alpha > 1e-3f ? 1.0f / alpha : 0.0f;
        out[0] = roundChannel(sums.c[0] * scale);
        out[1] = roundChannel(sums.c[1] * scale);
        out[2] = roundChannel(sums.c[2] * scale);
        out[3] = roundChannel(alpha);
    } else {
        out[0] = roundChannel(sums.c[0]);
        out[1] = roundChannel(sums.c[1]);
        out[2] = roundChannel(sums.c[2]);
    }
}

} // namespace gyrelle::taps
