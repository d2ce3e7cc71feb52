#pragma once
// The geometry of a HEALPix grid (through the HEALPix C++ library): which
// pixel holds a direction, the four pixel centres nearest to it, and points
// spread evenly over a pixel, in RING or NESTED numbering.
//
// A HEALPix pixel is one of the N × N cells of one of twelve base faces,
// each cell bounded by lines of constant face coordinate. Cutting every
// cell into f × f cells gives the grid of Nside N·f, whose pixels have equal
// areas too, so the centres of a pixel's f × f sub-cells are equally
// weighted points over it: the mean of a sky over a pixel is the mean of its
// samples there (any whole f, any Nside).
#include "projection/healpix/SkyTurn.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gyrelle {

// The largest Nside the library numbers with 64-bit integers (2^29).
inline constexpr int64_t kLargestHealpixNside = int64_t(1) << 29;

// Why a grid cannot be made, or empty: Nside from 1 to 2^29, and a power of
// two for NESTED numbering.
std::string healpixNsideFault(int64_t nside, bool nested);

class HealpixGrid {
public:
    // A grid whose Nside is accepted by healpixNsideFault (else std::invalid_argument).
    HealpixGrid(int64_t nside, bool nested);
    ~HealpixGrid();
    HealpixGrid(HealpixGrid&&) noexcept;
    HealpixGrid& operator=(HealpixGrid&&) noexcept;

    int64_t nside() const { return nside_; }
    bool nested() const { return nested_; }
    int64_t pixels() const { return 12 * nside_ * nside_; }

    // The pixel holding a direction (of any length but 0).
    int64_t pixelAt(const SkyDirection& d) const;
    // The four pixels whose centres surround the direction, and their
    // bilinear weights (summing to 1).
    void interpolation(const SkyDirection& d, int64_t pixels[4], double weights[4]) const;
    SkyDirection centre(int64_t pixel) const;
    // The centres of pixel's f × f sub-cells, f*f unit vectors.
    void subcellCentres(int64_t pixel, int f, SkyDirection* out) const;

private:
    struct Base;
    int64_t nside_;
    bool nested_;
    std::unique_ptr<Base> ring_; // the library interpolates fastest in RING order
    std::unique_ptr<Base> own_;  // this grid's numbering
};

} // namespace gyrelle
