#pragma once
// The rotation of a MappingSetup as a turn of direction vectors, for skies
// that are not pixel grids (HEALPix maps), and for equal-area outputs.
//
// Every sky here is a function on the unit sphere, a direction written as
// the usual colatitude theta and longitude phi, d = (sin theta cos phi,
// sin theta sin phi, cos theta). An equirectangular grid of W columns and R
// rows puts position (x, y) at
//   phi = pi − 2 pi x / W,   theta = pi y / R,
// so longitude 0 is the middle column and longitudes grow to the left, as
// astronomers draw the sky seen from inside (and as a HEALPix viewer's
// "cartview" draws a map). Under this convention the turn below is exactly
// the sampling map's rotation (filters/SamplingMap.h): output position →
// texture position there is output direction → texture direction here,
// whatever the two grids' sizes (the tests hold the two together).
#include "projection/MappingSetup.h"

#include <array>

namespace gyrelle {

struct SkyDirection {
    double x, y, z;
};

// The direction of grid position (x, y) on a W × R equirectangular grid.
SkyDirection directionOfGridPosition(double x, double y, double width, double rows);
// The grid position of a direction (x in [0, W), y in [0, R]).
void gridPositionOfDirection(const SkyDirection& d, double width, double rows, double& x, double& y);

class SkyTurn {
public:
    explicit SkyTurn(const MappingSetup& setup);

    // The texture's direction seen at the output's direction `d`.
    SkyDirection operator()(const SkyDirection& d) const
    {
        return {m_[0] * d.x + m_[1] * d.y + m_[2] * d.z, m_[3] * d.x + m_[4] * d.y + m_[5] * d.z,
                m_[6] * d.x + m_[7] * d.y + m_[8] * d.z};
    }

    const std::array<double, 9>& matrix() const { return m_; }

private:
    std::array<double, 9> m_; // row-major
};

} // namespace gyrelle
