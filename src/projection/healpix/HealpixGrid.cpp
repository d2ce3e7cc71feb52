/*
 * Answers questions about one HEALPix grid by handing them to the HEALPix C++ library. Looking up
 * a direction goes through a RING base and, for a NESTED grid, has the result renumbered; going
 * from a pixel number back to directions uses the base in the grid's own numbering. The bases are
 * made in the constructor, once Nside has passed its check.
 */
#include "projection/healpix/HealpixGrid.h"

#include <healpix_base.h>

#include <cmath>
#include <stdexcept>

namespace gyrelle {

// The library keeps the face-coordinate geometry to itself; it is what
// spreads points evenly over a pixel.
struct HealpixGrid::Base : public Healpix_Base2 {
    Base(int64_t nside, Healpix_Ordering_Scheme scheme) : Healpix_Base2(nside, scheme, SET_NSIDE) {}
    using Healpix_Base2::xyf2loc;
};

std::string healpixNsideFault(int64_t nside, bool nested)
{
    if (nside < 1 || nside > kLargestHealpixNside)
        return "NSIDE " + std::to_string(nside) + " is not from 1 to " + std::to_string(kLargestHealpixNside);
    // Nside 12 gives 12 & 11 = 8 and is refused, 8 gives 8 & 7 = 0 and passes; 0 would pass too,
    // but the range test has already turned it away.
    if (nested && (nside & (nside - 1)) != 0)
        return "NSIDE " + std::to_string(nside) + " is not a power of two, as NESTED numbering needs";
    return {};
}

HealpixGrid::HealpixGrid(int64_t nside, bool nested) : nside_(nside), nested_(nested)
{
    if (const std::string fault = healpixNsideFault(nside, nested); !fault.empty())
        throw std::invalid_argument(fault);
    ring_ = std::make_unique<Base>(nside, RING);
    if (nested)
        own_ = std::make_unique<Base>(nside, NEST);
}

// Defaulted here, where Base is complete, because unique_ptr needs the whole type to delete it.
HealpixGrid::~HealpixGrid() = default;
HealpixGrid::HealpixGrid(HealpixGrid&&) noexcept = default;
HealpixGrid& HealpixGrid::operator=(HealpixGrid&&) noexcept = default;

int64_t HealpixGrid::pixelAt(const SkyDirection& d) const
{
    const int64_t ring = ring_->vec2pix(vec3(d.x, d.y, d.z));
    return nested_ ? ring_->ring2nest(ring) : ring;
}

void HealpixGrid::interpolation(const SkyDirection& d, int64_t pixels[4], double weights[4]) const
{
    fix_arr<int64, 4> pix;
    fix_arr<double, 4> wgt;
    ring_->get_interpol(pointing(vec3(d.x, d.y, d.z)), pix, wgt);
    for (int k = 0; k < 4; ++k) {
        pixels[k] = nested_ ? ring_->ring2nest(pix[k]) : pix[k];
        weights[k] = wgt[k];
    }
}

SkyDirection HealpixGrid::centre(int64_t pixel) const
{
    const vec3 v = (nested_ ? own_ : ring_)->pix2vec(pixel);
    return {v.x, v.y, v.z};
}

void HealpixGrid::subcellCentres(int64_t pixel, int f, SkyDirection* out) const
{
    const Base& base = nested_ ? *own_ : *ring_;
    int ix = 0, iy = 0, face = 0;
    base.pix2xyf(pixel, ix, iy, face);
    // The side of the finer grid: with Nside 4, f = 2, ix = 3 and i = 1 the face coordinate is (6
    // + 1 + 0.5) / 8 = 0.9375.
    const double n = double(nside_) * f;
    for (int j = 0; j < f; ++j)
        for (int i = 0; i < f; ++i) {
            double z = 0, phi = 0, sth = 0;
            bool haveSth = false;
            base.xyf2loc((double(ix) * f + i + 0.5) / n, (double(iy) * f + j + 0.5) / n, face, z, phi, sth,
                         haveSth);
            // Near a pole 1 − z loses digits, so the library's own sine is taken when it supplies
            // one.
            const double s = haveSth ? sth : std::sqrt((1 - z) * (1 + z));
            out[j * f + i] = {s * std::cos(phi), s * std::sin(phi), z};
        }
}

} // namespace gyrelle
