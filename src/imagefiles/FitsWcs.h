#pragma once
// Where the pixels of a FITS image lie on the sky, as its world coordinate
// system (WCS) says, parsed and evaluated by wcslib; and the WCS of an
// equirectangular FITS this program writes.
//
// A texture here is a whole sky on one equirectangular grid in some frame:
// W columns over the turn, longitude 0 in the middle of the width and rising
// to the left (column X at 180 − 360 X / W), H rows from the north pole
// (row Y at latitude 90 − 180 Y / H); pixel k covers [k, k + 1), its centre at
// k + ½. FITS counts pixels from 1 with pixel i's centre at i itself, and
// stores its rows from the bottom up by convention.
//
// A FITS image whose celestial grid is such a grid (CAR, plate carrée, over
// the whole sky, in any orientation: longitude rising either way, rows
// stored either way, the longitudes turned by a whole number of columns) is
// read as it is, each row and column put in its place. Every other whole sky
// wcslib can project (AIT, MOL, an oblique or half-pixel-shifted CAR, …) is
// turned into such a grid when it is read: each texture pixel centre's
// direction is taken through wcslib's world-to-pixel transformation to the
// FITS image and sampled there (bilinear, over the finite samples). We
// resample once rather than carry the projection into the pipeline because
// every route, filter and output then takes the sky as any other texture
// (the exact mapping, area means over footprints, band-by-band output) at
// the cost of one interpolation at the file's own pixel scale. An image that
// covers only part of the sky (a TAN cut-out, a patch of CAR) is refused.
#include "platform/SkyFrame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle::imagefiles {

struct FitsSky {
    std::optional<SkyFrame> frame; // nothing: a celestial grid that names no frame (XLON/XLAT)
    std::string projection;        // wcslib's three-letter code: "CAR", "AIT", "MOL"…
    // The texture's size: the image's own when read directly, else the
    // grid it is resampled to (at the image's pixel scale).
    uint32_t width = 0;
    uint32_t height = 0;
    bool direct = false;
    // Direct only: FITS column i (from 0) goes to texture column
    // (columnOffset + i) mod W, or (columnOffset − i) mod W when mirrored
    // (longitude rising to the right); FITS row j (from 0) to texture row
    // H − 1 − j, or j when northFirst (latitude falling with j).
    int64_t columnOffset = 0;
    bool mirrored = false;
    bool northFirst = false;
};

// A FITS image's celestial WCS, set up for evaluation.
class FitsWcs {
public:
    // `header`: the image's header as 80-character cards; naxis1 × naxis2 its
    // size. EInvalidGraphic with a sentence when it holds no celestial WCS,
    // names a frame or projection this program does not take, or does not
    // cover the whole sky.
    FitsWcs(const std::string& header, uint32_t naxis1, uint32_t naxis2);
    ~FitsWcs();
    FitsWcs(const FitsWcs&) = delete;
    FitsWcs& operator=(const FitsWcs&) = delete;

    const FitsSky& sky() const { return sky_; }

    // One evaluator per thread: wcslib's transformations write into the
    // structure they are given.
    class Evaluator {
    public:
        explicit Evaluator(const FitsWcs& wcs);
        ~Evaluator();
        Evaluator(const Evaluator&) = delete;
        Evaluator& operator=(const Evaluator&) = delete;
        // FITS pixel positions (1-based, centres at whole numbers) of the
        // `count` directions given as longitude and latitude in degrees in
        // the file's frame; a direction outside the projection gives NaN.
        void pixelsOf(size_t count, const double* lonLat, double* pixels);
        // And back: the longitude and latitude of pixel positions.
        void directionsOf(size_t count, const double* pixels, double* lonLat);

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    FitsSky sky_;
};

// The cards of an equirectangular FITS of width × height pixels in `frame`
// (or in no named frame) laid out as the texture above, its rows stored
// bottom up: CTYPE, CRPIX, CRVAL, CDELT, CUNIT, LONPOLE, LATPOLE and, for
// equatorial and ecliptic skies, RADESYS and EQUINOX.
struct FitsCard {
    std::string key;
    std::optional<double> number; // a number, written to 17 digits
    std::string text;             // else a string
    std::string comment;
};
std::vector<FitsCard> equirectangularWcsCards(uint32_t width, uint32_t height, std::optional<SkyFrame> frame);

} // namespace gyrelle::imagefiles
