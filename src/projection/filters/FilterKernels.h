#pragma once
// The interpolation kernels, each as the weights of its taps along one axis.
// A sample at continuous position t (pixel k covering [k, k + 1)) lies at
// s = t − ½ in pixel-centre units; with i = floor(s) and f = s − i in [0, 1),
// tap n (n = 0 … N − 1) is pixel i + n − (N / 2 − 1) and its weight is the
// kernel at its distance from s. Each kernel gives weight 1 to the pixel
// under a sample at that pixel's centre and 0 to the others, so every filter
// returns the texture itself wherever it is sampled at pixel centres.
// The weights are forced inline: every tap of every sampler asks for them.
#include "projection/filters/FilterKind.h"

#include <array>
#include <cmath>

namespace gyrelle::kernels {

struct Bilinear {
    static constexpr int kTaps = 2;
    [[gnu::always_inline]] static void weights(float f, float* w)
    {
        w[0] = 1.0f - f;
        w[1] = f;
    }
};

// Keys' cubic convolution with a = −0.5: exact on quadratics, no overshoot
// beyond a few per cent on a step.
struct Bicubic {
    static constexpr int kTaps = 4;
    [[gnu::always_inline]] static void weights(float f, float* w)
    {
        // a = −0.5: inner (|x| ≤ 1): 1.5|x|³ − 2.5|x|² + 1; outer (1 < |x| < 2):
        // −0.5|x|³ + 2.5|x|² − 4|x| + 2.
        const float g = 1.0f - f;
        w[0] = ((-0.5f * f + 1.0f) * f - 0.5f) * f;     // at 1 + f
        w[1] = (1.5f * f - 2.5f) * f * f + 1.0f;        // at f
        w[2] = (1.5f * g - 2.5f) * g * g + 1.0f;        // at 1 − f
        w[3] = ((-0.5f * g + 1.0f) * g - 0.5f) * g;     // at 2 − f
    }
};

// The sinc windowed by the central lobe of a sinc three times wider, six
// taps, the weights scaled to sum to 1 (so a flat texture stays flat). Read
// from a table of phases: the sines per tap would cost more than the taps.
struct Lanczos3 {
    static constexpr int kTaps = 6;
    static constexpr int kPhases = 2048;
    using Table = std::array<std::array<float, 6>, kPhases + 1>;
    static const Table& table();
    [[gnu::always_inline]] static void weights(float f, float* w)
    {
        const auto& row = table()[size_t(f * kPhases + 0.5f)];
        for (int n = 0; n < 6; ++n) w[n] = row[size_t(n)];
    }
};

// A ten-tap kernel (taps −4 … 5) whose weights, scaled to sum to 1, come
// with their first and second derivatives along the axis (each summing to
// 0), read from a table of phases: the derivatives let a sample trade a
// texture pixel's blur for its footprint's (FilterTaps.h's
// accumulateMatched). Kernel gives the table.
struct TenTapPhase {
    // One phase's weights and their derivatives together: one or two cache
    // lines a sample.
    std::array<float, 10> w, d1, d2;
};

template <typename Kernel>
struct MatchedTenTaps {
    static constexpr int kTaps = 10;
    static constexpr int kPhases = 2048;
    using Phase = TenTapPhase;
    using Table = std::array<Phase, kPhases + 1>;
    [[gnu::always_inline]] static const Phase& phase(float f) { return Kernel::table()[size_t(f * kPhases + 0.5f)]; }
    [[gnu::always_inline]] static void weights(float f, float* w)
    {
        const Phase& p = phase(f);
        for (int n = 0; n < 10; ++n) w[n] = p.w[size_t(n)];
    }
};

// The sinc windowed by the central lobe of a sinc five times wider. A
// texture pixel is the mean of the sky over its own patch and an output
// pixel the mean over another, the footprint: five lobes pass the texture's
// detail almost up to its finest, and matching the one blur to the other is
// then what is left to gain at the texture's size.
struct Lanczos5 : MatchedTenTaps<Lanczos5> {
    static const Table& table();
};

// The cardinal cubic spline: the cubic B-spline through the texture's pixel
// values (the spline's weights fall by a factor of 3.7 a pixel, so the ones
// past the ten taps are below 7e-4). Read as pixel means rather than point
// values, the same numbers are the quadratic spline whose mean over every
// texture pixel is that pixel: its mean over a patch one texture pixel wide
// is this kernel, and over a wider or narrower patch this kernel blurred by
// the difference (accumulateMatched), which is how the area filter takes a
// footprint of about a pixel.
struct CardinalSpline : MatchedTenTaps<CardinalSpline> {
    static const Table& table();
};

// Whether a kernel can match its blur to the footprint's (TenTapPhase).
template <typename Kernel>
concept MatchesFootprints = requires(float f) { Kernel::phase(f).d2; };

// Calls visit(Kernel{}) with the kernel `filter` samples through; the area
// filter samples with CardinalSpline. Nothing for Nearest.
template <typename Visit>
void withKernel(FilterKind filter, Visit&& visit)
{
    switch (filter) {
    case FilterKind::Bilinear:
        return visit(Bilinear{});
    case FilterKind::Bicubic:
        return visit(Bicubic{});
    case FilterKind::Area:
        return visit(CardinalSpline{});
    case FilterKind::Lanczos3:
        return visit(Lanczos3{});
    case FilterKind::Lanczos5:
        return visit(Lanczos5{});
    case FilterKind::Nearest:
        break;
    }
}

} // namespace gyrelle::kernels
