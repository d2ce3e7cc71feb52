#pragma once
// Skies read at directions rather than at grid positions: a HEALPix map (its
// own neighbourhoods: the pixel holding a direction, the four pixel centres
// around it) and an equirectangular texture, both seen as float values of
// one (grey) or three (RGB) channels; and the two outputs made from any such
// sky through a SkyTurn:
//   - equirectangular rows (SkyRows): nearest, bilinear, or the area mean
//     over each output pixel's patch of sphere;
//   - HEALPix pixels (SkyPixelMeans): each the mean of the sky over the
//     pixel's area, from its f × f equal sub-cells.
//
// Holes (NaN: a HEALPix map's UNSEEN pixels, a float texture's NaN) never
// spread. A blend takes the valid samples only, its weights divided by
// theirs, while they carry more than half of the whole weight; else the
// output pixel takes the value under its centre, as nearest does, so a hole
// keeps its outline under every filter. A HEALPix output pixel more than half
// of whose sub-cells fall in a hole is a hole (NaN, written UNSEEN).
// Infinities count as holes too.
#include "projection/filters/FilterKind.h"
#include "projection/filters/SamplingMap.h"
#include "projection/filters/SphereRaster.h"
#include "projection/healpix/HealpixGrid.h"
#include "projection/healpix/SkyTurn.h"

#include <cstddef>
#include <cstdint>

namespace gyrelle {

class SkySampler {
public:
    virtual ~SkySampler() = default;
    virtual int channels() const = 0; // 1 or 3
    // The side of the sky's pixels, in radians, near the equator.
    virtual double pixelSide() const = 0;
    // The value of the pixel holding direction d.
    virtual void nearest(const SkyDirection& d, float* out) const = 0;
    // The bilinear value at d, holes left out as above.
    virtual void interpolated(const SkyDirection& d, float* out) const = 0;
};

// A HEALPix map held whole: pixel p's channels at values[p * channels …],
// NaN where the map has nothing (UNSEEN, or outside a partial map).
struct HealpixView {
    const float* values = nullptr;
    int64_t nside = 0;
    bool nested = false;
    int channels = 1;
};

class HealpixSampler final : public SkySampler {
public:
    explicit HealpixSampler(const HealpixView& map);
    int channels() const override { return map_.channels; }
    double pixelSide() const override;
    void nearest(const SkyDirection& d, float* out) const override;
    void interpolated(const SkyDirection& d, float* out) const override;

private:
    HealpixView map_;
    HealpixGrid grid_;
};

// An equirectangular texture (8-bit, 16-bit or float samples; grey, grey and
// alpha, RGB or RGBA) on the grid convention of SkyTurn.h: integer levels
// read as 0 … 1 of their depth, float samples as they are; alpha is left out.
class EquirectSampler final : public SkySampler {
public:
    explicit EquirectSampler(const RasterView& texture);
    int channels() const override { return channels_; }
    double pixelSide() const override;
    void nearest(const SkyDirection& d, float* out) const override;
    void interpolated(const SkyDirection& d, float* out) const override;

private:
    void load(int32_t x, int32_t y, float* out) const;
    RasterView texture_;
    int channels_;
};

// Output rows y0 … y1 − 1 of an equirectangular grid, `rowFloats` floats
// apart from `rows` on (row y0 first), sky.channels() floats a pixel.
// Bicubic and lanczos3 are taken as bilinear: a HEALPix neighbourhood has
// no regular 4 × 4 or 6 × 6 layout to run their kernels over.
void SkyRows(const SkySampler& sky, const SkyTurn& turn, FilterKind filter, SkyGrid output, int32_t y0, int32_t y1,
             float* rows, size_t rowFloats);

// How many sub-cells per side each pixel of `grid` is read at, for a sky of
// pixels `skyPixelSide` radians wide: about one sample per sky pixel along
// each side, from 1 (the bilinear value at the centre, for a pixel no larger
// than the sky's) to 64.
int SubcellsPerSide(const HealpixGrid& grid, double skyPixelSide);

// The means over pixels first … first + count − 1 of `grid` (its own
// numbering), out[(p − first) * channels + c].
void SkyPixelMeans(const SkySampler& sky, const SkyTurn& turn, const HealpixGrid& grid, int subcells,
                   int64_t first, int64_t count, float* out);

} // namespace gyrelle
