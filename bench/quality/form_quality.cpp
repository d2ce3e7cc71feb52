// Measures cube faces and dome frames against the analytic sky
// (AnalyticSky.h): the ideal output pixel is the exact mean of the sky over
// the pixel's footprint on the sphere (its area on the face or in the
// fisheye, weighted by the solid angle each part of it covers). The face
// and frame geometry is stated here again from docs/cube-maps.md, not taken
// from the program.
//
//   form_quality cube WT LAT LON SCROLL N PRESET UP FILE.bmp LABEL CACHE
//       FILE is a 6N × N strip of faces +X −X +Y −Y +Z −Z (6x1) of the
//       texture WT turned by LAT LON SCROLL, PRESET opengl or lh, UP y or z.
//       Each face is scored as it is and, for tools of other conventions,
//       turned or mirrored (8 ways) as fits it best; prints one markdown
//       row: label, RMS and PSNR over all faces, over the band of 4 pixels
//       along every face edge, the faces that needed turning, then the
//       band's PSNR beside that of the pixels of the same sizes 8 or more
//       pixels from every edge (size class by size class, weighed as the
//       band's pixels are), and the share of the band whose sizes the
//       middle of the faces has too.
//   form_quality dome WT LAT LON SCROLL D FOV TILT AZIMUTH FILE.bmp LABEL CACHE
//       FILE is a D × D frame; only pixels inside the circle are scored, the
//       frame as it is or turned or mirrored as fits best; the row gives
//       RMS and PSNR inside and over the band of 4 pixels inside the rim.
//   form_quality equirect WT LAT LON SCROLL FILE.bmp LABEL CACHE
//       FILE is an equirectangular output of any size, scored as a whole
//       against the same kind of ideal (the yardstick the faces are held to,
//       with each ideal below).
//   Any of them with `clipped` after CACHE: the ideal with nothing past 255,
//   all an 8-bit texture or output holds (where stars overlap the sky goes
//   past it, and the finer an output pixel the further).
//   Any of them with `limited` after CACHE: the ideal of the sky band-limited to
//   the texture, each star first blurred by a texture pixel (the box of one
//   pixel's longitude and latitude at the star, as a Gaussian of the same
//   variance along each, its flux kept), the detail the texture cannot hold
//   taken out, and nothing past 255, which the 8-bit texture cannot hold
//   either. Where an output pixel is finer than a texture pixel (a face's
//   edges and corners, a wide frame's middle), the true ideal holds detail no
//   resampling of the texture can give back; against this one only the
//   resampling's own errors count, so a seam shows as a seam and not as
//   missing detail.
#include "AnalyticSky.h"

#include "platform/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace skybench;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180;
constexpr int kStars = 3000;

Vec add(Vec a, Vec b, double s) { return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}; }
Vec unit(Vec v)
{
    const double n = std::sqrt(dot(v, v));
    return {v.x / n, v.y / n, v.z / n};
}

// A pixel of the form: the direction at (u, v) in [0, 1]² of the pixel, in
// the bench's output frame, and the solid angle weight there.
using PixelGeometry = std::function<Vec(int32_t x, int32_t y, double u, double v, double& weight)>;

// The output sky frame of docs/cube-maps.md (+X the middle, +Y a quarter
// across, +Z north) is the bench's output frame with y mirrored (its
// longitude rises to the right).
Vec benchOfSky(Vec c) { return {c.x, -c.y, c.z}; }

// Engine direction of face f at (a, b), the OpenGL face table.
Vec faceDirection(int f, double a, double b)
{
    switch (f) {
    case 0: return {1, -b, -a};
    case 1: return {-1, -b, a};
    case 2: return {a, 1, b};
    case 3: return {a, -1, -b};
    case 4: return {a, -b, 1};
    default: return {-a, -b, -1};
    }
}

// The sky direction of an engine direction, per preset and up axis.
Vec skyOfEngine(const std::string& preset, const std::string& up, Vec e)
{
    if (preset == "opengl") return up == "z" ? e : Vec{-e.z, -e.x, e.y};
    return up == "z" ? Vec{e.x, -e.y, e.z} : Vec{e.z, -e.x, e.y};
}

// Each pixel's mean of the sky over its footprint: the smooth pattern with
// 4 × 4 samples, the stars near the pixel with 8 × 8, weighted by solid angle.
std::vector<float> render(const Sky& sky, const Rotation& rotation, int32_t w, int32_t h, const PixelGeometry& at,
                          double pixelAngle, double texturePixel = 0)
{
    // Each star as the texture holds it (texturePixel > 0): its Gaussian
    // widened by a pixel's box along the texture's row (east) and column
    // (north) at the star, east and north turned into the output frame.
    struct Blurred {
        Vec east, north;
        double sigmaEast, sigmaNorth, peak;
    };
    std::vector<Blurred> blurred;
    for (const Star& s : sky.stars()) {
        const Vec t = s.at;
        const double across = std::hypot(t.x, t.y);
        const Vec east = across > 1e-12 ? Vec{-t.y / across, t.x / across, 0} : Vec{0, 1, 0};
        const Vec north{t.y * east.z - t.z * east.y, t.z * east.x - t.x * east.z, t.x * east.y - t.y * east.x};
        const double eastPixel = texturePixel * across, northPixel = texturePixel;
        const double se = std::sqrt(s.sigma * s.sigma + eastPixel * eastPixel / 12);
        const double sn = std::sqrt(s.sigma * s.sigma + northPixel * northPixel / 12);
        blurred.push_back({rotation.toOutput(east), rotation.toOutput(north), se, sn, s.peak * s.sigma * s.sigma / (se * sn)});
    }
    std::vector<float> out(size_t(w) * h * 3, 0.0f);
    // Stars binned by direction in the output frame.
    double reach = 0;
    for (const Blurred& b : blurred) reach = std::max(reach, 6 * std::max(b.sigmaEast, b.sigmaNorth));
    reach += 2 * pixelAngle;
    const double cell = std::max(2 * kDegree, reach);
    const int lonCells = int(std::ceil(2 * kPi / cell)), latCells = int(std::ceil(kPi / cell));
    std::vector<std::vector<int>> bins(size_t(lonCells) * latCells);
    std::vector<Vec> stars;
    auto cellOf = [&](Vec d, int& i, int& j) {
        double lon, lat;
        angles(d, lon, lat);
        i = std::clamp(int((lon * kDegree + kPi) / cell), 0, lonCells - 1);
        j = std::clamp(int((lat * kDegree + kPi / 2) / cell), 0, latCells - 1);
    };
    for (size_t k = 0; k < sky.stars().size(); ++k) {
        stars.push_back(rotation.toOutput(sky.stars()[k].at));
        int i, j;
        cellOf(stars.back(), i, j);
        bins[size_t(j) * lonCells + i].push_back(int(k));
    }
#pragma omp parallel for schedule(dynamic, 4)
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0}, weights = 0, weight;
            constexpr int kSmooth = 4;
            for (int j = 0; j < kSmooth; ++j)
                for (int i = 0; i < kSmooth; ++i) {
                    const Vec d = at(x, y, (i + 0.5) / kSmooth, (j + 0.5) / kSmooth, weight);
                    double rgb[3];
                    sky.smooth(rotation.toTexture(d), rgb);
                    for (int k = 0; k < 3; ++k) sum[k] += weight * rgb[k];
                    weights += weight;
                }
            float* p = &out[(size_t(y) * w + x) * 3];
            p[0] = float(sum[2] / weights);
            p[1] = float(sum[1] / weights);
            p[2] = float(sum[0] / weights);
            const Vec centre = at(x, y, 0.5, 0.5, weight);
            int ci, cj;
            cellOf(centre, ci, cj);
            double lon, lat;
            angles(centre, lon, lat);
            const bool everyLongitude = std::fabs(lat) * kDegree + 2 * cell > kPi / 2 * 0.95;
            const int spread = everyLongitude ? 0 : int(std::ceil(1 / std::cos(std::fabs(lat) * kDegree + cell))) + 1;
            double add = 0;
            for (int dj = -1; dj <= 1; ++dj) {
                const int j = cj + dj;
                if (j < 0 || j >= latCells) continue;
                const int first = everyLongitude ? 0 : ci - spread, last = everyLongitude ? lonCells - 1 : ci + spread;
                for (int ii = first; ii <= std::min(last, first + lonCells - 1); ++ii) {
                    const int i = (ii % lonCells + lonCells) % lonCells;
                    for (int k : bins[size_t(j) * lonCells + i]) {
                        const Star& s = sky.stars()[size_t(k)];
                        const Blurred& b = blurred[size_t(k)];
                        const double widest = texturePixel > 0 ? std::max(b.sigmaEast, b.sigmaNorth) : s.sigma;
                        if (std::acos(std::min(1.0, dot(centre, stars[size_t(k)]))) > 6 * widest + 2 * pixelAngle) continue;
                        double starSum = 0, starWeights = 0;
                        constexpr int kStar = 8;
                        for (int bb = 0; bb < kStar; ++bb)
                            for (int a = 0; a < kStar; ++a) {
                                const Vec d = at(x, y, (a + 0.5) / kStar, (bb + 0.5) / kStar, weight);
                                if (texturePixel > 0) {
                                    const double e = dot(d, b.east), n = dot(d, b.north);
                                    starSum += weight * std::exp(-e * e / (2 * b.sigmaEast * b.sigmaEast)
                                                                 - n * n / (2 * b.sigmaNorth * b.sigmaNorth));
                                } else {
                                    const double chord2 = 2 * (1 - dot(d, stars[size_t(k)]));
                                    starSum += weight * std::exp(-chord2 / (2 * s.sigma * s.sigma));
                                }
                                starWeights += weight;
                            }
                        add += (texturePixel > 0 ? b.peak : s.peak) * starSum / starWeights;
                    }
                }
            }
            for (int k = 0; k < 3; ++k) p[k] += float(add);
            // Nor does an 8-bit texture hold more than 255: where stars
            // overlap, the sky goes past it, and the output cannot.
            if (texturePixel > 0)
                for (int k = 0; k < 3; ++k) p[k] = std::min(p[k], 255.0f);
        }
    return out;
}

std::vector<float> cached(const std::string& name, size_t count, const std::function<std::vector<float>()>& make)
{
    std::vector<float> v(count);
    std::ifstream in(name, std::ios::binary);
    if (in.read(reinterpret_cast<char*>(v.data()), std::streamsize(count * sizeof(float))))
        return v;
    v = make();
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), std::streamsize(count * sizeof(float)));
    return v;
}

struct Error {
    double sum = 0, count = 0;
    void add(double e) { sum += e * e, count += 1; }
    double rms() const { return std::sqrt(sum / std::max(count, 1.0)); }
    double psnr() const { return 20 * std::log10(255.0 / rms()); }
};

// Pixel (x, y) of an n × n square seen turned or mirrored: way 0 as it is,
// 1 … 3 turned by quarter turns, 4 … 7 those mirrored.
void transformed(int way, int32_t n, int32_t x, int32_t y, int32_t& tx, int32_t& ty)
{
    if (way >= 4) x = n - 1 - x;
    switch (way % 4) {
    case 0: tx = x, ty = y; break;
    case 1: tx = n - 1 - y, ty = x; break;
    case 2: tx = n - 1 - x, ty = n - 1 - y; break;
    default: tx = y, ty = n - 1 - x; break;
    }
}

// The squared error of the image's square at (x0, 0) of side n against the
// ideal square at (i0, 0), read through `way`, over the pixels `scored`.
double squareError(const gyrelle::Bitmap& out, int32_t x0, const std::vector<float>& ideal, int32_t idealWidth,
                   int32_t i0, int32_t n, int way, const std::function<bool(int32_t, int32_t)>& scored)
{
    double sum = 0;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            if (!scored(x, y)) continue;
            int32_t tx, ty;
            transformed(way, n, x, y, tx, ty);
            for (int c = 0; c < 3; ++c) {
                const double e = out.row(ty)[(x0 + tx) * 3 + c] - ideal[(size_t(y) * idealWidth + i0 + x) * 3 + c];
                sum += e * e;
            }
        }
    return sum;
}

// `size` (cube faces): each pixel's solid angle relative to the largest. A
// face's edge pixels are smaller than its middle ones, and the error of
// any resampling grows as the output's pixels shrink past the texture's;
// the band is then also held against the pixels of the same sizes away
// from every edge (8 pixels or more in), size class by size class: a seam
// is error the band has and the same pixels elsewhere do not.
int scoreSquares(const gyrelle::Bitmap& out, const std::vector<float>& ideal, int32_t n, int squares,
                 const std::function<bool(int32_t, int32_t)>& inside, const std::function<bool(int32_t, int32_t)>& band,
                 const std::string& label, const std::function<double(int32_t, int32_t)>& size = {})
{
    Error whole, edge;
    constexpr int kClasses = 40;
    struct Class {
        Error band, away;
    };
    std::vector<Class> classes(kClasses);
    std::string turned;
    for (int f = 0; f < squares; ++f) {
        int best = 0;
        double bestError = -1;
        for (int way = 0; way < 8; ++way) {
            const double e = squareError(out, f * n, ideal, squares * n, f * n, n, way, inside);
            if (bestError < 0 || e < bestError) bestError = e, best = way;
        }
        if (best != 0) {
            if (!turned.empty())
                turned += ' ';
            turned += std::to_string(f);
            turned += ':';
            turned += std::to_string(best);
        }
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x) {
                if (!inside(x, y)) continue;
                int32_t tx, ty;
                transformed(best, n, x, y, tx, ty);
                const bool inBand = band(x, y), away = std::min({x, y, n - 1 - x, n - 1 - y}) >= 8;
                Class* sized = size ? &classes[size_t(std::clamp(int(size(x, y) * kClasses), 0, kClasses - 1))] : nullptr;
                for (int c = 0; c < 3; ++c) {
                    const double e = out.row(ty)[(f * n + tx) * 3 + c] - ideal[(size_t(y) * squares * n + f * n + x) * 3 + c];
                    whole.add(e);
                    if (inBand) edge.add(e);
                    if (sized && inBand) sized->band.add(e);
                    if (sized && away) sized->away.add(e);
                }
            }
    }
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %s |", label.c_str(), whole.rms(), whole.psnr(), edge.rms(),
                edge.psnr(), turned.empty() ? "none" : turned.c_str());
    if (size) {
        // The band's own size classes, each weighed by the band's pixels in it.
        Error bandMatched, awayMatched;
        for (const Class& c : classes) {
            if (c.band.count == 0 || c.away.count == 0) continue;
            bandMatched.sum += c.band.sum, bandMatched.count += c.band.count;
            awayMatched.sum += c.away.sum / c.away.count * c.band.count, awayMatched.count += c.band.count;
        }
        std::printf(" %.2f | %.2f | %.0f%% |", bandMatched.psnr(), awayMatched.psnr(), 100 * bandMatched.count / std::max(edge.count, 1.0));
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> a(argv + 1, argv + argc);
    try {
        // `limited` or `clipped` after CACHE: the band-limited ideal, the
        // true one within 0 … 255.
        const bool limited = !a.empty() && a.back() == "limited";
        const bool clipped = !a.empty() && a.back() == "clipped";
        const size_t given = a.size() - (limited || clipped ? 1 : 0);
        auto clip = [&](std::vector<float> ideal) {
            if (clipped)
                for (float& v : ideal) v = std::clamp(v, 0.0f, 255.0f);
            return ideal;
        };
        if (given == 8 && a[0] == "equirect") {
            const int32_t wt = std::atoi(a[1].c_str());
            const Rotation rotation(std::atof(a[2].c_str()), std::atof(a[3].c_str()), std::atof(a[4].c_str()));
            const gyrelle::Bitmap out = gyrelle::Bitmap::load(a[5]);
            const int32_t w = out.width(), h = out.height();
            const Sky sky(wt, kStars);
            const Grid grid{w, h};
            // The bench's output frame is the grid's own (AnalyticSky.h).
            const PixelGeometry at = [&](int32_t x, int32_t y, double u, double v, double& weight) {
                const double latitude = grid.latitudeAt(y + v);
                weight = std::cos(latitude * kDegree);
                return direction(grid.longitudeAt(x + u), latitude);
            };
            const std::string key = a[7] + "/equirect-" + a[1] + "-" + std::to_string(w) + "x" + std::to_string(h) + "-" + a[2] + "-" + a[3] + "-" + a[4];
            const double texturePixel = limited ? 2 * kPi / wt : 0;
            const std::vector<float> ideal =
                clip(cached(key + (limited ? ".limited" : ".ideal"), size_t(w) * h * 3,
                            [&] { return render(sky, rotation, w, h, at, 2 * kPi / w, texturePixel); }));
            Error whole;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w * 3; ++x) whole.add(out.row(y)[x] - ideal[size_t(y) * w * 3 + x]);
            std::printf("| %s | %.2f | %.2f |\n", a[6].c_str(), whole.rms(), whole.psnr());
            return 0;
        }
        if (given == 11 && a[0] == "cube") {
            const int32_t wt = std::atoi(a[1].c_str()), n = std::atoi(a[5].c_str());
            const Rotation rotation(std::atof(a[2].c_str()), std::atof(a[3].c_str()), std::atof(a[4].c_str()));
            const std::string preset = a[6], up = a[7];
            const gyrelle::Bitmap out = gyrelle::Bitmap::load(a[8]);
            if (out.width() != 6 * n || out.height() != n) throw std::runtime_error("not a 6x1 strip of N-pixel faces");
            const Sky sky(wt, kStars);
            const PixelGeometry at = [&](int32_t x, int32_t y, double u, double v, double& weight) {
                const int f = x / n;
                const double fa = 2.0 * (x % n + u) / n - 1, fb = 2.0 * (y + v) / n - 1;
                weight = std::pow(1 + fa * fa + fb * fb, -1.5);
                return benchOfSky(unit(skyOfEngine(preset, up, faceDirection(f, fa, fb))));
            };
            const std::string key = a[10] + "/cube-" + a[1] + "-" + a[2] + "-" + a[3] + "-" + a[4] + "-" + a[5] + "-" + preset + up;
            const double texturePixel = limited ? 2 * kPi / wt : 0;
            const std::vector<float> ideal =
                clip(cached(key + (limited ? ".limited" : ".ideal"), size_t(6) * n * n * 3,
                            [&] { return render(sky, rotation, 6 * n, n, at, kPi / 2 / n, texturePixel); }));
            const auto size = [n](int32_t x, int32_t y) {
                const double fa = 2.0 * (x + 0.5) / n - 1, fb = 2.0 * (y + 0.5) / n - 1;
                return std::pow(1 + fa * fa + fb * fb, -1.5);
            };
            return scoreSquares(out, ideal, n, 6, [](int32_t, int32_t) { return true; },
                                [n](int32_t x, int32_t y) { return std::min({x, y, n - 1 - x, n - 1 - y}) < 4; }, a[9],
                                size);
        }
        if (given == 12 && a[0] == "dome") {
            const int32_t wt = std::atoi(a[1].c_str()), d = std::atoi(a[5].c_str());
            const Rotation rotation(std::atof(a[2].c_str()), std::atof(a[3].c_str()), std::atof(a[4].c_str()));
            const double half = std::atof(a[6].c_str()) / 2 * kDegree, t = std::atof(a[7].c_str()) * kDegree,
                         az = std::atof(a[8].c_str()) * kDegree;
            const gyrelle::Bitmap out = gyrelle::Bitmap::load(a[9]);
            if (out.width() != d || out.height() != d) throw std::runtime_error("not a D x D frame");
            const Sky sky(wt, kStars);
            // The dome's axes in the sky frame, from docs/cube-maps.md.
            const Vec ahead{std::cos(az), -std::sin(az), 0}, north{0, 0, 1};
            const Vec right{ahead.y * north.z - ahead.z * north.y, ahead.z * north.x - ahead.x * north.z, 0};
            const Vec zenith = add({std::cos(t) * north.x, std::cos(t) * north.y, std::cos(t) * north.z}, ahead, std::sin(t));
            const Vec front = add({std::cos(t) * ahead.x, std::cos(t) * ahead.y, std::cos(t) * ahead.z}, north, -std::sin(t));
            const PixelGeometry at = [&](int32_t x, int32_t y, double u, double v, double& weight) {
                const double p = 2.0 * (x + u) / d - 1, q = 2.0 * (y + v) / d - 1, r = std::hypot(p, q);
                const double theta = r * half;
                weight = theta < 1e-12 ? 1 : std::sin(theta) / theta;
                const double k = r < 1e-12 ? 0 : std::sin(theta) / r;
                Vec dir{std::cos(theta) * zenith.x, std::cos(theta) * zenith.y, std::cos(theta) * zenith.z};
                dir = add(add(dir, right, k * p), front, k * q);
                return benchOfSky(unit(dir));
            };
            const std::string key = a[11] + "/dome-" + a[1] + "-" + a[2] + "-" + a[3] + "-" + a[4] + "-" + a[5] + "-" + a[6] + "-" + a[7] + "-" + a[8];
            const double texturePixel = limited ? 2 * kPi / wt : 0;
            const std::vector<float> ideal =
                clip(cached(key + (limited ? ".limited" : ".ideal"), size_t(d) * d * 3,
                            [&] { return render(sky, rotation, d, d, at, 2 * half / d, texturePixel); }));
            auto radius = [d](int32_t x, int32_t y) { return std::hypot(2.0 * (x + 0.5) / d - 1, 2.0 * (y + 0.5) / d - 1) * d / 2; };
            return scoreSquares(out, ideal, d, 1, [&](int32_t x, int32_t y) { return radius(x, y) <= d / 2.0; },
                                [&](int32_t x, int32_t y) { return radius(x, y) > d / 2.0 - 4; }, a[10]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "form_quality: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: see the top of bench/quality/form_quality.cpp\n");
    return 2;
}
