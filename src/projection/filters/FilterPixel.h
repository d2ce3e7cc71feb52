#pragma once
// A texture pixel as the filters compute with it, whatever its storage: 8-bit,
// 16-bit unsigned, 32-bit float or 16-bit half float samples, 1 to 4
// channels. Half samples are float samples stored narrow: they load into the
// float lanes exactly, are filtered as float ones are (the same sums, the
// same care for NaN and infinities), and are stored back as the nearest half
// (platform/HalfFloat.h), never clamped: a value past 65504 becomes an
// infinity, as any float narrowed to half does. The filters
// never look at what a channel means, only at whether it is alpha, so one
// trait says how a pixel goes into the four float lanes of an SSE register
// and how the lanes come back out at the output's depth:
//   - load: colour channels in lanes 0 … 2 (a grey pixel uses lane 0 alone),
//     alpha always in lane 3; with alpha, the colours are multiplied by it
//     (premultiplied), so a transparent pixel lends its weight but not its
//     colour.
//   - store: colours divided by the alpha they gathered, then each sample
//     rounded half up and clamped to 0 … 255 or 0 … 65535; float samples
//     are stored as computed, neither rounded nor clamped (a float sky may
//     hold values past 1, and a kernel's overshoot is part of its answer).
// Alpha keeps the texture's own units (0 … 255, 0 … 65535, 0 … 1), so the
// weight below which a pixel counts as transparent is set as a fraction of
// full alpha: the same threshold at every depth.
// Float samples are summed otherwise (FilterTaps.h), and divided by the sum
// of the weights used: float's plain sums come back from a flat 0.5 as
// 0.49999976, and only float keeps that error, the other depths round it
// away. They may hold NaN or ±infinity, which no blend can take; `Guarded`
// (float only) says whether the sampler must look for them at every tap.
#include "platform/HalfFloat.h"
#include "projection/filters/SphereRaster.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <type_traits>

namespace gyrelle::taps {

// For the few functions every tap calls. A sampler is instantiated for every
// depth and channel count, and that many bodies in one file exhaust the
// compiler's budget for inlining: the commonest pixel would then pay a call
// per tap for a load, a weight or a store of a few instructions.
#define GYRELLE_TAP_INLINE [[gnu::always_inline]] inline

template <typename Sample, int Channels, bool Guarded = false>
struct FilterPixel {
    static_assert(Channels >= 1 && Channels <= 4, "one to four channels");
    static_assert(std::is_same_v<Sample, uint8_t> || std::is_same_v<Sample, uint16_t> || std::is_same_v<Sample, float>
                      || std::is_same_v<Sample, Half>,
                  "8-bit, 16-bit, float or half samples");

    static constexpr int kChannels = Channels;
    static constexpr bool kAlpha = Channels == 2 || Channels == 4;
    static constexpr bool kHalf = std::is_same_v<Sample, Half>;
    // Float and half samples alike: computed in float, stored unclamped.
    static constexpr bool kFloat = std::is_same_v<Sample, float> || kHalf;
    static_assert(!Guarded || kFloat, "only float and half samples can be other than finite");
    static constexpr bool kGuarded = Guarded;
    static constexpr size_t kBytes = sizeof(Sample) * Channels;
    // Full alpha, opaque.
    static constexpr float kOpaque = [] {
        if constexpr (kFloat)
            return 1.0f;
        else
            return float(std::numeric_limits<Sample>::max());
    }();
    // Less gathered alpha than this (transparent all round, or a kernel's
    // negative lobes cancelling it) shows nothing.
    static constexpr float kTransparent = 1e-3f * (kOpaque / 255.0f);

    // The lane channel k travels in.
    static constexpr int lane(int k) { return kAlpha && k == Channels - 1 ? 3 : k; }

    // The pixel at p as four floats, straight (not premultiplied). `Wide`
    // reads a 3-channel pixel with the first sample of the next one, then
    // drops it: fewer and wider loads, only for a pixel that is not the
    // picture's last.
    template <bool Wide = false>
    GYRELLE_TAP_INLINE static __m128 loadStraight(const uint8_t* p)
    {
        __m128 lanes;
        const __m128i zero = _mm_setzero_si128();
        if constexpr (std::is_same_v<Sample, uint8_t>) {
            uint32_t bytes;
            if constexpr (Channels == 4 || (Channels == 3 && Wide)) {
                std::memcpy(&bytes, p, 4);
                if constexpr (Channels == 3) bytes &= 0xFFFFFFu;
            } else if constexpr (Channels == 3) {
                bytes = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
            } else if constexpr (Channels == 2) {
                bytes = uint32_t(p[0]) | (uint32_t(p[1]) << 24);
            } else {
                bytes = p[0];
            }
            const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(bytes)), zero);
            lanes = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
        } else if constexpr (std::is_same_v<Sample, uint16_t> || kHalf) {
            uint64_t words = 0;
            if constexpr (Channels == 4 || (Channels == 3 && Wide)) {
                std::memcpy(&words, p, 8);
                if constexpr (Channels == 3) words &= 0xFFFFFFFFFFFFull;
            } else if constexpr (Channels == 3) {
                std::memcpy(&words, p, 6);
            } else if constexpr (Channels == 2) {
                uint16_t grey, alpha;
                std::memcpy(&grey, p, 2);
                std::memcpy(&alpha, p + 2, 2);
                words = uint64_t(grey) | (uint64_t(alpha) << 48);
            } else {
                uint16_t grey;
                std::memcpy(&grey, p, 2);
                words = grey;
            }
            const __m128i wide = _mm_unpacklo_epi16(_mm_cvtsi64_si128(int64_t(words)), zero);
            if constexpr (kHalf)
                lanes = halvesToFloats(wide); // an absent channel's 0 is +0.0
            else
                lanes = _mm_cvtepi32_ps(wide);
        } else {
            if constexpr (Channels == 4 || (Channels == 3 && Wide)) {
                lanes = _mm_loadu_ps(reinterpret_cast<const float*>(p));
                if constexpr (Channels == 3)
                    lanes = _mm_and_ps(lanes, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
            } else {
                // Straight into the lanes: a pixel put together in memory
                // and read back whole waits for its pieces' stores on every
                // tap.
                const float* f = reinterpret_cast<const float*>(p);
                if constexpr (Channels == 1) {
                    lanes = _mm_load_ss(f);
                } else if constexpr (Channels == 2) {
                    const __m128 greyAlpha = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
                    lanes = _mm_shuffle_ps(greyAlpha, greyAlpha, _MM_SHUFFLE(1, 2, 2, 0)); // (grey, 0, 0, alpha)
                } else {
                    const __m128 firstTwo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
                    lanes = _mm_movelh_ps(firstTwo, _mm_load_ss(f + 2));
                }
            }
        }
        return lanes;
    }

    // The pixel at p as four floats, premultiplied (`Wide` as above).
    template <bool Wide = false>
    GYRELLE_TAP_INLINE static __m128 load(const uint8_t* p)
    {
        __m128 lanes = loadStraight<Wide>(p);
        if constexpr (kAlpha) {
            // (c0 a, c1 a, c2 a, a): colours weighted by their alpha, the alpha as it is.
            const __m128 alpha = _mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128 colourMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
            const __m128 factor = _mm_or_ps(_mm_and_ps(alpha, colourMask), _mm_set_ps(1.0f, 0, 0, 0));
            lanes = _mm_mul_ps(lanes, factor);
        }
        return lanes;
    }

    // Filtered lanes (premultiplied sums) as one pixel of this form.
    GYRELLE_TAP_INLINE static void store(__m128 lanes, uint8_t* out)
    {
        if constexpr (kAlpha) {
            alignas(16) float v[4];
            _mm_store_ps(v, lanes);
            const float scale = v[3] > kTransparent ? 1.0f / v[3] : 0.0f;
            lanes = _mm_mul_ps(lanes, _mm_set_ps(1.0f, scale, scale, scale));
        }
        if constexpr (std::is_same_v<Sample, uint8_t>) {
            // Half up: truncation of v + ½, which is the floor wherever it is
            // not negative; anything below that saturates to 0 in the
            // packing, as anything above 255 saturates to 255.
            const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(lanes, _mm_set1_ps(0.5f)));
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), _mm_setzero_si128());
            const uint32_t packed = uint32_t(_mm_cvtsi128_si32(bytes));
            for (int k = 0; k < Channels; ++k) out[k] = uint8_t(packed >> (8 * lane(k)));
        } else if constexpr (std::is_same_v<Sample, uint16_t>) {
            // Clamped first (no 16-bit saturating pack before SSE4.1), then
            // half up as above.
            const __m128 clamped = _mm_min_ps(_mm_max_ps(lanes, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
            alignas(16) int32_t v[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(v), _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_set1_ps(0.5f))));
            for (int k = 0; k < Channels; ++k) {
                const uint16_t s = uint16_t(v[lane(k)]);
                std::memcpy(out + 2 * k, &s, 2);
            }
        } else {
            alignas(16) float v[4];
            _mm_store_ps(v, lanes);
            storeFloats(v, out);
        }
    }

    // Float or half samples: the lanes as computed, narrowed to the nearest
    // half for half ones.
    GYRELLE_TAP_INLINE static void storeFloats(const float* v, uint8_t* out)
    {
        static_assert(kFloat, "float or half samples");
        for (int k = 0; k < Channels; ++k) {
            if constexpr (kHalf) {
                const uint16_t h = floatToHalf(v[lane(k)]);
                std::memcpy(out + 2 * k, &h, 2);
            } else {
                std::memcpy(out + 4 * k, &v[lane(k)], 4);
            }
        }
    }
};

// The 24-bit colour of bitmaps and 8-bit RGB files: the commonest texture,
// which has taps of its own (FilterTaps.h).
using Colour8 = FilterPixel<uint8_t, 3>;

// Calls visit(FilterPixel<…>{}) with the trait of the view's storage;
// float and half samples guarded unless the view is known to hold only
// finite ones.
template <typename Visit>
void withFilterPixel(const RasterView& texture, Visit&& visit)
{
    auto byChannels = [&](auto sampleTag, auto guarded) {
        using S = decltype(sampleTag);
        constexpr bool kGuarded = decltype(guarded)::value;
        switch (texture.channels) {
        case 1: return visit(FilterPixel<S, 1, kGuarded>{});
        case 2: return visit(FilterPixel<S, 2, kGuarded>{});
        case 3: return visit(FilterPixel<S, 3, kGuarded>{});
        default: return visit(FilterPixel<S, 4, kGuarded>{});
        }
    };
    switch (texture.sample) {
    case SampleType::U8: return byChannels(uint8_t{}, std::false_type{});
    case SampleType::U16: return byChannels(uint16_t{}, std::false_type{});
    case SampleType::F32:
        if (texture.allFinite)
            return byChannels(float{}, std::false_type{});
        return byChannels(float{}, std::true_type{});
    case SampleType::F16:
        if (texture.allFinite)
            return byChannels(Half{}, std::false_type{});
        return byChannels(Half{}, std::true_type{});
    }
}

} // namespace gyrelle::taps
