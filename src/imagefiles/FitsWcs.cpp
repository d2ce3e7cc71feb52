#include "imagefiles/FitsWcs.h"

#include "imagefiles/FitsHeaderCheck.h"
#include "imagefiles/ImageFileError.h"

#include <wcslib/wcs.h>
#include <wcslib/wcsfix.h>
#include <wcslib/wcshdr.h>
#include <wcslib/wcsmath.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace gyrelle::imagefiles {

namespace {

[[noreturn]] void refuse(const std::string& why) { throw EInvalidGraphic("FITS: " + why); }

// Degrees brought into (−180, 180].
double wrapped(double degrees)
{
    double d = std::fmod(degrees, 360.0);
    if (d > 180)
        d -= 360;
    if (d <= -180)
        d += 360;
    return d;
}

std::string trimmed(const char* text, size_t size)
{
    std::string s(text, strnlen(text, size));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The frame the celestial axes name.
std::optional<SkyFrame> frameOf(const wcsprm& w)
{
    const std::string lng = trimmed(w.lngtyp, sizeof w.lngtyp);
    const std::string radesys = trimmed(w.radesys, sizeof w.radesys);
    const bool noEquinox = undefined(w.equinox);
    if (lng == "RA") {
        // The standard's defaults: ICRS without EQUINOX, FK4 before 1984,
        // FK5 after.
        std::string system = radesys;
        if (system.empty())
            system = noEquinox ? "ICRS" : (w.equinox < 1984 ? "FK4" : "FK5");
        if (system == "ICRS")
            return SkyFrame::Equatorial;
        if (system == "FK5" && (noEquinox || w.equinox == 2000))
            return SkyFrame::Equatorial; // the ICRS to 0.02"
        refuse("the frame " + system + (noEquinox ? "" : " of equinox " + std::to_string(w.equinox).substr(0, 6))
               + " is not one this program takes (ICRS or FK5 J2000 equatorial, galactic, ecliptic, supergalactic)");
    }
    if (lng == "GLON")
        return SkyFrame::Galactic;
    if (lng == "SLON")
        return SkyFrame::Supergalactic;
    if (lng == "ELON") {
        if (!noEquinox && w.equinox != 2000)
            refuse("ecliptic coordinates of equinox " + std::to_string(w.equinox).substr(0, 6)
                   + " are not taken: only those of J2000");
        return SkyFrame::Ecliptic;
    }
    if (lng == "XLON")
        return std::nullopt;
    refuse("the celestial axes " + lng + "/" + trimmed(w.lattyp, sizeof w.lattyp)
           + " name a frame this program does not take (RA/DEC, GLON/GLAT, ELON/ELAT, SLON/SLAT)");
}

} // namespace

struct FitsWcs::Impl {
    wcsprm* all = nullptr; // what wcspih found
    int count = 0;
    wcsprm celestial{};     // the first two axes of the primary description
    bool celestialSet = false;

    ~Impl()
    {
        if (celestialSet)
            wcsfree(&celestial);
        if (all)
            wcsvfree(&count, &all);
    }
};

struct FitsWcs::Evaluator::Impl {
    wcsprm w{};
    std::vector<double> phi, theta, img, scratch;
    std::vector<int> stat;
    ~Impl() { wcsfree(&w); }
    void room(size_t n)
    {
        if (phi.size() < n) {
            phi.resize(n);
            theta.resize(n);
            img.resize(2 * n);
            stat.resize(n);
        }
    }
};

FitsWcs::Evaluator::Evaluator(const FitsWcs& wcs) : impl_(std::make_unique<Impl>())
{
    impl_->w.flag = -1;
    int nsub = 2, axes[2] = {1, 2};
    if (wcssub(1, &wcs.impl_->celestial, &nsub, axes, &impl_->w) != 0 || wcsset(&impl_->w) != 0)
        refuse("its WCS cannot be set up");
}

FitsWcs::Evaluator::~Evaluator() = default;

void FitsWcs::Evaluator::pixelsOf(size_t count, const double* lonLat, double* pixels)
{
    impl_->room(count);
    wcss2p(&impl_->w, int(count), 2, lonLat, impl_->phi.data(), impl_->theta.data(), impl_->img.data(), pixels,
           impl_->stat.data());
    for (size_t i = 0; i < count; ++i)
        if (impl_->stat[i] != 0)
            pixels[2 * i] = pixels[2 * i + 1] = NAN;
}

void FitsWcs::Evaluator::directionsOf(size_t count, const double* pixels, double* lonLat)
{
    impl_->room(count);
    wcsp2s(&impl_->w, int(count), 2, pixels, impl_->img.data(), impl_->phi.data(), impl_->theta.data(), lonLat,
           impl_->stat.data());
    for (size_t i = 0; i < count; ++i)
        if (impl_->stat[i] != 0)
            lonLat[2 * i] = lonLat[2 * i + 1] = NAN;
}

FitsWcs::FitsWcs(const std::string& header, uint32_t naxis1, uint32_t naxis2) : impl_(std::make_unique<Impl>())
{
    // wcspih may write into its copy. A header holds only printable ASCII;
    // any other byte (a NUL inside a quoted value above all) sends wcslib's
    // parser past the end of its value buffers, so such bytes are read as
    // the spaces they stand in for. Text cards with a stray accented letter
    // stay readable that way.
    std::string cards = header;
    for (char& c : cards)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            c = ' ';
    // A quoted value that never closes (a card cut short by a NUL reads so)
    // overruns the same buffers: the header is damaged.
    for (size_t card = 0; card + 80 <= cards.size(); card += 80)
        if (!quotedValueCloses(std::string_view(cards).substr(card, 80)))
            refuse("its header card " + trimmed(cards.data() + card, 8)
                   + " has a text value without its closing quote: the header is damaged");
    int rejected = 0;
    const int keys = int(cards.size() / 80);
    if (wcspih(cards.data(), keys, WCSHDR_all, 0, &rejected, &impl_->count, &impl_->all) != 0)
        refuse("its header cannot be read for a WCS");
    if (impl_->count == 0)
        refuse("the file has no world coordinates (no celestial WCS): not a map of the sky");
    wcsprm& primary = impl_->all[0];
    // Old-style and non-standard keywords (a "DEG" unit, an -SIP suffix…)
    // made standard where wcslib knows how.
    int fixes[NWCSFIX];
    wcsfix(1, nullptr, &primary, fixes);
    if (wcsset(&primary) != 0)
        refuse("its WCS cannot be set up (CTYPE, CRPIX, CDELT or PC values that do not make a projection)");
    const bool named = trimmed(primary.ctype[0], 72) != "" || (primary.naxis > 1 && trimmed(primary.ctype[1], 72) != "");
    if ((primary.lng < 0 || primary.lat < 0) && !named)
        refuse("the file has no world coordinates (no celestial WCS): not a map of the sky");
    if (primary.lng < 0 || primary.lat < 0)
        refuse("the file has no celestial WCS (its axes are " + trimmed(primary.ctype[0], 72) + " and "
               + (primary.naxis > 1 ? trimmed(primary.ctype[1], 72) : std::string("nothing"))
               + "): not a map of the sky");
    if (!(primary.lng == 0 && primary.lat == 1))
        refuse("the celestial axes must be the image's first two, longitude first");
    sky_.frame = frameOf(primary);
    sky_.projection = trimmed(primary.cel.prj.code, sizeof primary.cel.prj.code);

    impl_->celestial.flag = -1;
    int nsub = 2, axes[2] = {1, 2};
    if (wcssub(1, &primary, &nsub, axes, &impl_->celestial) != 0 || wcsset(&impl_->celestial) != 0)
        refuse("its WCS cannot be set up");
    impl_->celestialSet = true;

    Evaluator eval(*this);
    const double w = naxis1, h = naxis2;

    // A plain whole-sky grid? Three pixels give its steps and orientation;
    // pixels all over the image confirm it to a millionth of a pixel.
    {
        const double corner[6] = {1, 1, 2, 1, 1, 2};
        double world[6];
        eval.directionsOf(3, corner, world);
        const double lonStep = wrapped(world[2] - world[0]), latStep = world[5] - world[1];
        const bool steps = std::isfinite(lonStep) && std::isfinite(latStep)
                           && std::fabs(std::fabs(lonStep) * w - 360) < 1e-6 * 360 / w
                           && std::fabs(std::fabs(latStep) * h - 180) < 1e-6 * 180 / h;
        if (steps && naxis1 >= 2 && naxis2 >= 2) {
            const bool mirrored = lonStep > 0, northFirst = latStep < 0;
            const double lon0 = world[0];
            bool plain = true;
            std::vector<double> pix, out;
            for (int a = 0; a <= 8; ++a)
                for (int b = 0; b <= 8; ++b) {
                    pix.push_back(1 + std::floor((w - 1) * a / 8));
                    pix.push_back(1 + std::floor((h - 1) * b / 8));
                }
            out.resize(pix.size());
            eval.directionsOf(pix.size() / 2, pix.data(), out.data());
            for (size_t n = 0; n < pix.size() / 2 && plain; ++n) {
                const double i = pix[2 * n] - 1, j = pix[2 * n + 1] - 1;
                const double lon = lon0 + (mirrored ? 1 : -1) * 360 * i / w;
                const double lat = northFirst ? 90 - 180 * (j + 0.5) / h : -90 + 180 * (j + 0.5) / h;
                plain = std::fabs(wrapped(out[2 * n] - lon)) * w / 360 < 1e-6
                        && std::fabs(out[2 * n + 1] - lat) * h / 180 < 1e-6;
            }
            // Texture column k of FITS column i: 180 − 360 (k + ½) / W is
            // lon0 ∓ 360 i / W.
            const double t = (180 - lon0) * w / 360 - 0.5;
            const double whole = std::round(t);
            if (plain && std::fabs(t - whole) < 1e-6) {
                sky_.direct = true;
                sky_.width = naxis1;
                sky_.height = naxis2;
                sky_.mirrored = mirrored;
                sky_.northFirst = northFirst;
                const int64_t period = int64_t(naxis1);
                sky_.columnOffset = ((int64_t(std::fmod(whole, w)) % period) + period) % period;
                return;
            }
        }
    }

    // Not a plain grid: it must still cover the sky. Directions every two
    // degrees (at the centres of equal-area-ish cells) must land inside it.
    std::vector<double> dirs, pix;
    for (int b = 0; b < 90; ++b)
        for (int l = 0; l < 180; ++l) {
            dirs.push_back(-180 + 2 * l + 1);
            dirs.push_back(-90 + 2 * b + 1);
        }
    pix.resize(dirs.size());
    eval.pixelsOf(dirs.size() / 2, dirs.data(), pix.data());
    size_t inside = 0;
    for (size_t n = 0; n < pix.size() / 2; ++n) {
        const double x = pix[2 * n], y = pix[2 * n + 1];
        if (x >= 0.5 - 1e-6 && x <= w + 0.5 + 1e-6 && y >= 0.5 - 1e-6 && y <= h + 0.5 + 1e-6)
            ++inside;
    }
    if (inside < dirs.size() / 2 * 99 / 100)
        refuse("the image is a " + sky_.projection + " map of part of the sky (a cut-out): only whole skies are taken");

    // The pixel scale at the reference point gives the texture's.
    const double crpix1 = impl_->celestial.crpix[0], crpix2 = impl_->celestial.crpix[1];
    const double around[6] = {crpix1, crpix2, crpix1 + 1, crpix2, crpix1, crpix2 + 1};
    double world[6];
    eval.directionsOf(3, around, world);
    const auto apart = [](double lon1, double lat1, double lon2, double lat2) {
        constexpr double r = M_PI / 180;
        const double c = std::sin(lat1 * r) * std::sin(lat2 * r)
                         + std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos((lon1 - lon2) * r);
        const double s = std::hypot(std::cos(lat2 * r) * std::sin((lon1 - lon2) * r),
                                    std::cos(lat1 * r) * std::sin(lat2 * r)
                                        - std::sin(lat1 * r) * std::cos(lat2 * r) * std::cos((lon1 - lon2) * r));
        return std::atan2(s, c) / r;
    };
    const double scale = std::min(apart(world[0], world[1], world[2], world[3]), apart(world[0], world[1], world[4], world[5]));
    if (!(scale > 0) || !std::isfinite(scale))
        refuse("its WCS gives no pixel scale at the reference pixel");
    const double width = 2 * std::ceil(180 / scale - 1e-9);
    if (width > 2147483646.0)
        refuse("its pixels are too small to resample to a whole sky");
    sky_.width = uint32_t(std::max(4.0, width));
    sky_.height = sky_.width / 2;
}

FitsWcs::~FitsWcs() = default;

std::vector<FitsCard> equirectangularWcsCards(uint32_t width, uint32_t height, std::optional<SkyFrame> frame)
{
    std::string lon = "XLON", lat = "XLAT";
    if (frame) {
        switch (*frame) {
        case SkyFrame::Equatorial: lon = "RA--", lat = "DEC-"; break;
        case SkyFrame::Galactic: lon = "GLON", lat = "GLAT"; break;
        case SkyFrame::Ecliptic: lon = "ELON", lat = "ELAT"; break;
        case SkyFrame::Supergalactic: lon = "SLON", lat = "SLAT"; break;
        }
    }
    // Pixel k's centre k + ½ is FITS pixel k + 1: longitude 0 falls on the
    // middle of the width (FITS W / 2 + ½) and rises to the left; rows are
    // stored south first, so latitude rises with the FITS row.
    std::vector<FitsCard> cards = {
        {"CTYPE1", std::nullopt, lon + "-CAR", "plate carree (equirectangular)"},
        {"CTYPE2", std::nullopt, lat + "-CAR", "plate carree (equirectangular)"},
        {"CRPIX1", width / 2.0 + 0.5, "", "the middle of the width"},
        {"CRPIX2", height / 2.0 + 0.5, "", "the middle of the height"},
        {"CRVAL1", 0.0, "", "longitude 0 in the middle, rising to the left"},
        {"CRVAL2", 0.0, "", "the equator"},
        {"CDELT1", -360.0 / width, "", "degrees per pixel"},
        {"CDELT2", 180.0 / height, "", "degrees per pixel"},
        {"CUNIT1", std::nullopt, "deg", ""},
        {"CUNIT2", std::nullopt, "deg", ""},
        {"LONPOLE", 0.0, "", "the native and celestial poles agree"},
        {"LATPOLE", 90.0, "", ""},
    };
    if (frame == SkyFrame::Equatorial)
        cards.push_back({"RADESYS", std::nullopt, "ICRS", ""});
    if (frame == SkyFrame::Ecliptic) {
        cards.push_back({"RADESYS", std::nullopt, "ICRS", ""});
        cards.push_back({"EQUINOX", 2000.0, "", "mean ecliptic and equinox of J2000"});
    }
    return cards;
}

} // namespace gyrelle::imagefiles
