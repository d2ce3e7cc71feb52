#pragma once
// Where an output position lands on the texture, as a continuous position:
// the one geometry every filter and every output size share.
//
//   - An equirectangular grid of W columns and R rows covers the whole sphere:
//     column k covers [k, k + 1), row k covers [k, k + 1), so pixel (k, l) has
//     its centre at (k + ½, l + ½). Row 0 starts at the north pole and row R
//     ends at the south pole; longitudes run over the W columns. The texture
//     and the output each have their own grid (their own pixel size).
//   - An output pixel (x, y) is evaluated at its centre (x + ½, y + ½), through
//     the very rotation the exact mapping uses (the hour angle and declination
//     turned into azimuth and altitude for an observer at the tilt β, the
//     longitude turned by the column offset, the texture read mirrored), in
//     double precision and without truncation.
//
// The exact mapping, which the nearest projection at the texture's own size
// keeps, evaluates a pixel at its top-left corner and truncates; at that
// corner this mapping gives the very values it truncates (see the tests), so
// the two agree on the rotation and differ only in where a pixel is sampled.
#include "projection/MappingSetup.h"

#include <cstdint>
#include <vector>

namespace gyrelle {

// A grid covering the sphere pole to pole.
struct SkyGrid {
    int32_t width;
    int32_t rows;
};

// A continuous texture position in pixels: x in [0, W), y in [0, R].
struct TexturePoint {
    double x;
    double y;
};

// How far the texture position moves, in texture pixels, as the output
// position moves by one output pixel along x (a) and along y (b): the columns
// of the mapping's Jacobian. An output pixel's footprint on the texture is
// the parallelogram spanned by a and b around its centre's position.
struct Footprint {
    double ax, ay;
    double bx, by;
};

class SamplingMap {
public:
    // The rotation of `setup` (its tilt, scroll and column offset; the offset
    // is in columns of the setup's own width) from the output grid to the
    // texture grid.
    SamplingMap(const MappingSetup& setup, SkyGrid texture, SkyGrid output);

    const SkyGrid& texture() const { return texture_; }
    const SkyGrid& output() const { return output_; }

    // The texture position of output position (ox, oy), in output pixels: a
    // pixel's centre is (x + 0.5, y + 0.5).
    TexturePoint map(double ox, double oy) const;
    Footprint footprint(double ox, double oy) const;

    // The positions of the centres of output row y, columns 0 … width − 1;
    // with `footprints`, their footprints as well.
    void mapRow(int32_t y, double* tx, double* ty, Footprint* footprints = nullptr) const
    {
        mapColumns(y, 0, output_.width, tx, ty, footprints);
    }
    // The same for columns x0 … x0 + count − 1 only; tx[0] is column x0's.
    void mapColumns(int32_t y, int32_t x0, int32_t count, double* tx, double* ty,
                    Footprint* footprints = nullptr) const;

private:
    TexturePoint fromTerms(double cosLambda, double sinLambda, double cosPhi, double sinPhi) const;
    Footprint footprintFromTerms(double cosLambda, double sinLambda, double cosPhi, double sinPhi) const;

    SkyGrid texture_;
    SkyGrid output_;
    double sinBeta_, cosBeta_;
    double sigma_;            // the scroll, radians, brought into [0, 2 pi)
    double columnOrigin_;     // tx of a longitude of 0: (W − C) mod W, in texture columns
    double columnsPerRadian_; // W / 2 pi
    double rowsPerRadian_;    // R / pi
    std::vector<double> cosLambda_, sinLambda_; // per output column centre
};

} // namespace gyrelle
