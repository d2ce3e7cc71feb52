#pragma once
// The rotations between the standard sky frames, and the three angles that
// make "Project" carry a sky drawn in one frame into another.
//
// Every frame is placed against the equatorial one (ICRS) by the published
// definitions, evaluated here in extended precision from the defining angles
// themselves rather than from rounded matrix entries:
//
// - Galactic: the north galactic pole at RA 192.85948°, Dec 27.12825°, and
//   the north celestial pole at galactic longitude 122.93192° (the node of
//   the galactic plane on the equator at l = 32.93192°). These are the
//   Hipparcos catalogue's values (ESA SP-1200, vol. 1, § 1.5.3), which tie
//   the IAU 1958 system to the ICRS; they give its matrix A_G to every digit
//   it prints.
// - Ecliptic: the equator turned about the equinox by the obliquity of J2000,
//   84381.406" (IAU 2006 precession, Hilton et al. 2006, as adopted by IAU
//   2006 Resolution B1). The ICRS is taken as the mean equator and equinox of
//   J2000: the frame bias between them, 0.02", is left out.
// - Supergalactic: de Vaucouleurs' pole at galactic l = 47.37°, b = 6.32°,
//   and its zero of longitude at galactic l = 137.37°, b = 0° (de Vaucouleurs
//   et al., Second Reference Catalogue of Bright Galaxies, 1976).
//
// A map drawn in a frame is taken to be laid out as astronomers lay out an
// all-sky map, and as the bundled sample sky is: longitude 0 at the middle of
// the width (X = W / 2), rising to the left (east to the left, as the sky is
// seen from inside) to 180 at both edges, so column X lies at longitude
// 180 − 360 X / W, row Y at latitude 90 − 180 Y / H. Map directions
// (SkyDirection.h) count longitude from the left edge instead, 360 (W − X) / W:
// half a turn about the pole from the frame's own coordinates.
#include "calibration/Rotation.h"
#include "platform/SkyFrame.h"

namespace gyrelle {

// Carries a direction's coordinates in `frame` onto its equatorial ones.
Rotation equatorialOfFrame(SkyFrame frame);

// Carries a direction's coordinates in `to` onto its coordinates in `from`
// (the frames' own coordinates, longitude counted from each frame's zero):
// for anything that places pixels on the sphere itself (a HEALPix grid).
Rotation frameRotation(SkyFrame from, SkyFrame to);

// The same rotation between map directions: it carries an output map drawn
// in `to` onto a texture map drawn in `from`, what Rotation.h calls
// reference onto texture.
Rotation mapRotation(SkyFrame from, SkyFrame to);

// The latitude, longitude and scroll of mapRotation, as anglesOfRotation
// gives them on the centre grid (where they do not depend on the width).
// Galactic to equatorial gives 27.13 122.93 347.14, what solve finds on the
// sample sky.
RotationAngles frameAngles(SkyFrame from, SkyFrame to);

} // namespace gyrelle
