#pragma once
// One picture of an output form (a cube face, a dome frame) as the filters
// read it: the direction each output position shows, turned onto the
// texture. It offers what SamplingMap offers the samplers (positions of
// pixel centres along a row, their footprints, the grids that decide whether
// a filter averages), so the same samplers fill it.
#include "projection/forms/OutputSky.h"

#include <cstdint>

namespace gyrelle {

// Where each position of one output picture looks in the output sky.
class PixelDirections {
public:
    virtual ~PixelDirections() = default;
    virtual int32_t width() const = 0;
    virtual int32_t rows() const = 0;
    // The direction at output position (ox, oy) (a pixel's centre is
    // (x + ½, y + ½)) and how it moves per pixel.
    virtual SkyPoint at(double ox, double oy) const = 0;
    // The equirectangular grid whose pixels are as large as this picture's
    // largest: a filter shrinks on the picture where it would on that grid.
    virtual SkyGrid equivalentGrid() const = 0;
    // Where a row's directions are start + x step at output position x (of
    // any length: a cube face's are), moving by `down` per output row, a
    // picture may say so; its centres are then mapped four at a time, and
    // its footprints follow from the three without a direction normalised.
    virtual bool linearRow(double /*oy*/, Vec3& /*start*/, Vec3& /*step*/, Vec3& /*down*/) const { return false; }
    // The direction alone, for pictures that can give it for less.
    virtual Vec3 direction(double ox, double oy) const { return at(ox, oy).at; }
};

// An equirectangular grid as a picture of the sky: the output of a cube map
// texture turned into an equirectangular sky.
class EquirectPicture final : public PixelDirections {
public:
    explicit EquirectPicture(SkyGrid grid) : grid_(grid) {}
    int32_t width() const override { return grid_.width; }
    int32_t rows() const override { return grid_.rows; }
    SkyPoint at(double ox, double oy) const override
    {
        const double h = 1.0 / 1024; // derivatives by central differences: smooth, and 1e-7 near enough
        const Vec3 at = EquirectDirection(ox, oy, grid_);
        return {at, (512.0) * (EquirectDirection(ox + h, oy, grid_) - EquirectDirection(ox - h, oy, grid_)),
                (512.0) * (EquirectDirection(ox, oy + h, grid_) - EquirectDirection(ox, oy - h, grid_))};
    }
    SkyGrid equivalentGrid() const override { return grid_; }

private:
    SkyGrid grid_;
};

class FormMapping {
public:
    FormMapping(const PixelDirections& picture, const DirectionMap& map) : picture_(picture), map_(map) {}

    SkyGrid texture() const { return map_.texture(); }
    SkyGrid output() const { return picture_.equivalentGrid(); }
    const PixelDirections& picture() const { return picture_; }

    TexturePoint map(double ox, double oy) const { return map_.map(picture_.at(ox, oy).at); }
    // As SamplingMap::mapColumns: the centres of row y, columns x0 … x0 + count − 1.
    // The positions come four at a time through the same arc tangents with
    // or without footprints, as SamplingMap's do: a filter that averages
    // reads the texture where one that does not would, and a picture pays
    // for libm's arc tangents on no path. The footprints need none.
    void mapColumns(int32_t y, int32_t x0, int32_t count, double* tx, double* ty,
                    Footprint* footprints = nullptr) const
    {
        Vec3 start, step, down;
        const bool linear = picture_.linearRow(y + 0.5, start, step, down);
        if (footprints && !linear) {
            // Each point once, its direction to the texture four at a time.
            SkyPoint points[64];
            Vec3 directions[64];
            for (int32_t done = 0; done < count; done += 64) {
                const int32_t n = count - done < 64 ? count - done : 64;
                for (int32_t i = 0; i < n; ++i) {
                    points[i] = picture_.at(x0 + done + i + 0.5, y + 0.5);
                    directions[i] = points[i].at;
                }
                map_.mapDirections(directions, n, tx + done, ty + done);
                map_.footprints(points, n, footprints + done);
            }
            return;
        }
        if (linear) {
            map_.mapLine(start + (x0 + 0.5) * step, step, count, tx, ty);
        } else {
            Vec3 directions[64];
            for (int32_t done = 0; done < count; done += 64) {
                const int32_t n = count - done < 64 ? count - done : 64;
                for (int32_t i = 0; i < n; ++i) directions[i] = picture_.direction(x0 + done + i + 0.5, y + 0.5);
                map_.mapDirections(directions, n, tx + done, ty + done);
            }
        }
        if (!footprints)
            return;
        map_.footprintsOfLine(start + (x0 + 0.5) * step, step, down, count, footprints);
    }

private:
    const PixelDirections& picture_;
    const DirectionMap& map_;
};

} // namespace gyrelle
