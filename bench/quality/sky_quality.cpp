// Measures filters against an analytic sky (AnalyticSky.h):
//   sky_quality texture WT FILE [DEPTH]
//       the sky as a texture WT × WT/2, each pixel its mean over its area;
//       a .bmp holds 8 bits, a .tif DEPTH 8, 16 or float: 16-bit and float
//       samples hold levels 0 … 512 as 0 … 65536 and 0 … 1 (room for the
//       stars on a bright pattern that pass 255, which 8 bits clamp, and
//       below 1, which nona clamps float samples to), so that outputs can
//       be scored without the rounding to 8 bits
//   sky_quality ideal WT OW LAT LON SCROLL FILE [DEPTH]
//       the ideal output OW × OW/2 of the texture WT turned by LAT LON
//       SCROLL, at the depth of FILE as above: the bound of what rounding
//       to that depth leaves
//   sky_quality score WT LAT LON SCROLL FILE LABEL CACHE_FOLDER
//       scores an output (a 24-bit BMP, or an RGB TIFF of 8 or 16 bits or
//       float) of the texture WT turned by LAT LON SCROLL against
//       the ideal output of that size; prints one markdown table row:
//       label, RMS and PSNR over the whole image, over the band of 16
//       texture pixels around the texture's wrap column and over the caps
//       within 10° of the texture's poles (where each output pixel's
//       centre lands on the texture), then star centroid error (output
//       pixels) and star flux error, median and 95th percentile
//   sky_quality probe W FILE.bmp
//       a texture whose colours are the directions of its pixel centres
//   sky_quality fit LAT LON SCROLL FILE.bmp
//       the turn a tool made of the probe, as a matrix, beside the turn of
//       LAT LON SCROLL: for working out another tool's angles
//   sky_quality v360 LAT LON SCROLL
//       the same turn as ffmpeg's v360 angles, "yaw=…:pitch=…:roll=…"
//   sky_quality nona LAT LON SCROLL
//       the same turn as the yaw, pitch and roll of a panorama tools
//       script's input image, "y… p… r…"
//   sky_quality turn LAT LON SCROLL
//       the turn as a matrix M, texture direction = M · output direction,
//       nine numbers row by row
#include "AnalyticSky.h"

#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "platform/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace skybench;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kStars = 3000;

gyrelle::Bitmap toBitmap(const std::vector<float>& pixels, int32_t w, int32_t h)
{
    gyrelle::Bitmap b = gyrelle::Bitmap::filled(w, h, 24, gyrelle::kBlack);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 0; i < w * 3; ++i)
            b.row(y)[i] = uint8_t(std::clamp(std::floor(pixels[size_t(y) * w * 3 + i] + 0.5f), 0.0f, 255.0f));
    return b;
}

// 16-bit and float samples of the analytic sky: what one 8-bit level is.
constexpr float k16BitScale = 128.0f;
constexpr float kFloatScale = 1.0f / 512.0f;

bool isBmp(const std::string& file) { return file.size() > 4 && file.compare(file.size() - 4, 4, ".bmp") == 0; }

// Pixels (blue, green, red, levels 0 … 255) into FILE: a BMP rounds them to
// 8 bits, a TIFF keeps them at `depth` ("8", "16" or "float").
void save(const std::vector<float>& pixels, int32_t w, int32_t h, const std::string& file, const std::string& depth)
{
    if (isBmp(file)) {
        toBitmap(pixels, w, h).save(file);
        return;
    }
    namespace files = gyrelle::imagefiles;
    files::RasterForm form;
    form.width = uint32_t(w), form.height = uint32_t(h);
    form.layout.model = files::ColourModel::Rgb;
    if (depth == "float") form.layout.bitsPerSample = 32, form.layout.kind = files::SampleKind::Float;
    else if (depth == "16") form.layout.bitsPerSample = 16;
    else if (depth != "8") throw std::invalid_argument("depth " + depth + ": 8, 16 or float");
    files::Raster raster = files::Raster::uninitialised(form);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = pixels[(size_t(y) * w + x) * 3 + 2 - c];
                const size_t at = size_t(x) * 3 + c;
                if (depth == "float")
                    reinterpret_cast<float*>(raster.row(uint32_t(y)))[at] = v * kFloatScale;
                else if (depth == "16")
                    reinterpret_cast<uint16_t*>(raster.row(uint32_t(y)))[at] =
                        uint16_t(std::clamp(std::floor(v * k16BitScale + 0.5f), 0.0f, 65535.0f));
                else
                    raster.row(uint32_t(y))[at] = uint8_t(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
            }
    files::WriteSettings settings;
    settings.tiffCompression = files::TiffCompression::Deflate;
    files::writeImageFile(file, raster, settings);
}

// An output as levels 0 … 255, blue, green, red: a 24-bit BMP, or a TIFF
// of RGB (or RGBA, whose alpha is left out) at 8 or 16 bits or float.
struct Levels {
    int32_t width = 0, height = 0;
    std::vector<double> values;
    double at(int32_t x, int32_t y, int c) const { return values[(size_t(y) * width + x) * 3 + c]; }
};

Levels load(const std::string& file)
{
    Levels out;
    if (isBmp(file)) {
        const gyrelle::Bitmap b = gyrelle::Bitmap::load(file);
        out.width = b.width(), out.height = b.height();
        out.values.resize(size_t(out.width) * out.height * 3);
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t i = 0; i < out.width * 3; ++i) out.values[size_t(y) * out.width * 3 + i] = b.row(y)[i];
        return out;
    }
    namespace files = gyrelle::imagefiles;
    const files::Raster r = files::readImage(file);
    const files::PixelLayout& layout = r.layout();
    const int channels = layout.channels();
    if (channels < 3) throw std::invalid_argument(file + ": not RGB");
    out.width = int32_t(r.width()), out.height = int32_t(r.height());
    out.values.resize(size_t(out.width) * out.height * 3);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t from = size_t(x) * channels + c;
                double v;
                if (layout.kind == files::SampleKind::Float)
                    v = reinterpret_cast<const float*>(r.row(uint32_t(y)))[from] / double(kFloatScale);
                else if (layout.bitsPerSample == 16)
                    v = reinterpret_cast<const uint16_t*>(r.row(uint32_t(y)))[from] / double(k16BitScale);
                else if (layout.bitsPerSample == 8)
                    v = r.row(uint32_t(y))[from];
                else
                    throw std::invalid_argument(file + ": " + files::describeLayout(layout));
                out.values[(size_t(y) * out.width + x) * 3 + 2 - c] = v;
            }
    return out;
}

std::vector<float> cached(const std::string& name, size_t count, auto make)
{
    std::vector<float> v(count);
    std::ifstream in(name, std::ios::binary);
    if (in.read(reinterpret_cast<char*>(v.data()), std::streamsize(count * sizeof(float))) && in.gcount() == std::streamsize(count * sizeof(float)))
        return v;
    v = make();
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), std::streamsize(count * sizeof(float)));
    return v;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

struct Error {
    double sum = 0;
    double count = 0;
    void add(double e) { sum += e * e, count += 1; }
    double rms() const { return std::sqrt(sum / std::max(count, 1.0)); }
    double psnr() const { return 20 * std::log10(255.0 / rms()); }
};

int score(int32_t textureWidth, double lat, double lon, double scroll, const std::string& file, const std::string& label,
          const std::string& cache)
{
    const Levels out = load(file);
    const int32_t w = out.width, h = out.height;
    const Sky sky(textureWidth, kStars);
    const Rotation rotation(lat, lon, scroll);
    const Grid grid{w, h}, texture{textureWidth, textureWidth / 2};
    char key[200];
    std::snprintf(key, sizeof key, "%s/%d-%dx%d-%g-%g-%g", cache.c_str(), textureWidth, w, h, lat, lon, scroll);
    const size_t n = size_t(w) * h * 3;
    const std::vector<float> ideal = cached(std::string(key) + ".ideal", n, [&] { return sky.render(grid, &rotation, true); });
    const std::vector<float> smooth = cached(std::string(key) + ".smooth", n, [&] { return sky.render(grid, &rotation, false); });

    Error whole, band, caps;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const Vec t = rotation.toTexture(direction(grid.longitudeAt(x + 0.5), grid.latitudeAt(y + 0.5)));
            double tl, tb;
            angles(t, tl, tb);
            const double tx = texture.xAt(tl);
            const bool inBand = std::min(tx, textureWidth - tx) < 8;
            const bool inCaps = std::fabs(tb) > 80;
            for (int c = 0; c < 3; ++c) {
                const double e = out.at(x, y, c) - ideal[(size_t(y) * w + x) * 3 + c];
                whole.add(e);
                if (inBand) band.add(e);
                if (inCaps) caps.add(e);
            }
        }

    // Stars: those away from the output's poles and wrap, alone within their
    // aperture, measured on the image less the smooth pattern, against the
    // same aperture on the ideal.
    std::vector<double> centroid, flux;
    const double pixel = 2 * kPi / w; // radians per output pixel
    std::vector<Vec> at;
    for (const Star& s : sky.stars()) at.push_back(rotation.toOutput(s.at));
    for (size_t k = 0; k < sky.stars().size(); ++k) {
        const Star& s = sky.stars()[k];
        double slon, slat;
        angles(at[k], slon, slat);
        if (std::fabs(slat) > 60) continue;
        const double radius = std::max(3.0, 4 * s.sigma / pixel) + 1; // output pixels
        bool alone = true;
        for (size_t j = 0; j < at.size() && alone; ++j)
            if (j != k && std::acos(std::min(1.0, dot(at[j], at[k]))) < (radius + 2) * pixel + 6 * sky.stars()[j].sigma)
                alone = false;
        if (!alone) continue;
        const double sx = grid.xAt(slon), sy = grid.yAt(slat);
        if (sx < radius * 2 + 2 || sx > w - radius * 2 - 2) continue;
        const double squeeze = std::cos(slat * kPi / 180);
        double m[2][3] = {{0, 0, 0}, {0, 0, 0}}; // flux, x moment, y moment: candidate, ideal
        for (int32_t y = int32_t(sy - radius - 1); y <= int32_t(sy + radius + 1); ++y)
            for (int32_t x = int32_t(sx - radius / squeeze - 1); x <= int32_t(sx + radius / squeeze + 1); ++x) {
                const double dx = (x + 0.5 - sx) * squeeze, dy = y + 0.5 - sy;
                if (dx * dx + dy * dy > radius * radius || y < 0 || y >= h) continue;
                const double area = std::cos(grid.latitudeAt(y + 0.5) * kPi / 180);
                for (int c = 0; c < 3; ++c) {
                    const size_t i = (size_t(y) * w + x) * 3 + c;
                    const double values[2] = {out.at(x, y, c) - smooth[i], ideal[i] - smooth[i]};
                    for (int v = 0; v < 2; ++v) {
                        m[v][0] += area * values[v];
                        m[v][1] += area * values[v] * dx;
                        m[v][2] += area * values[v] * dy;
                    }
                }
            }
        if (m[1][0] <= 0) continue;
        flux.push_back(std::fabs(m[0][0] / m[1][0] - 1));
        const double cx = m[0][1] / m[0][0] - m[1][1] / m[1][0], cy = m[0][2] / m[0][0] - m[1][2] / m[1][0];
        centroid.push_back(std::sqrt(cx * cx + cy * cy));
    }
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.3f | %.3f | %.2f%% | %.2f%% | %zu |\n", label.c_str(),
                whole.rms(), whole.psnr(), band.rms(), band.psnr(), caps.rms(), caps.psnr(), percentile(centroid, 0.5),
                percentile(centroid, 0.95), 100 * percentile(flux, 0.5), 100 * percentile(flux, 0.95), flux.size());
    return 0;
}

int probe(int32_t w, const std::string& file)
{
    const Grid grid{w, w / 2};
    std::vector<float> pixels(size_t(w) * (w / 2) * 3);
    for (int32_t y = 0; y < w / 2; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const Vec d = direction(grid.longitudeAt(x + 0.5), grid.latitudeAt(y + 0.5));
            float* p = &pixels[(size_t(y) * w + x) * 3];
            p[0] = float(128 + 127 * d.z); // blue
            p[1] = float(128 + 127 * d.y);
            p[2] = float(128 + 127 * d.x); // red
        }
    toBitmap(pixels, w, w / 2).save(file);
    return 0;
}

int fit(double lat, double lon, double scroll, const std::string& file)
{
    const gyrelle::Bitmap out = gyrelle::Bitmap::load(file);
    const Grid grid{out.width(), out.height()};
    double m[3][3] = {};
    for (int32_t y = 0; y < out.height(); ++y)
        for (int32_t x = 0; x < out.width(); ++x) {
            const uint8_t* p = out.row(y) + x * 3;
            const double t[3] = {(p[2] - 128) / 127.0, (p[1] - 128) / 127.0, (p[0] - 128) / 127.0};
            const Vec o = direction(grid.longitudeAt(x + 0.5), grid.latitudeAt(y + 0.5));
            const double ov[3] = {o.x, o.y, o.z};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) m[i][j] += t[i] * ov[j];
        }
    // The nearest rotation: the orthogonal factor of m, by Newton's iteration.
    for (int it = 0; it < 50; ++it) {
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                           + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        double inverseT[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int a = (i + 1) % 3, b = (i + 2) % 3, c = (j + 1) % 3, d = (j + 2) % 3;
                inverseT[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
            }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = 0.5 * (m[i][j] + inverseT[i][j]);
    }
    const Rotation ours(lat, lon, scroll);
    const Vec e[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double worst = 0;
    for (int j = 0; j < 3; ++j) {
        const Vec t = ours.toTexture(e[j]);
        const double col[3] = {t.x, t.y, t.z};
        for (int i = 0; i < 3; ++i) worst = std::max(worst, std::fabs(col[i] - m[i][j]));
    }
    std::printf("tool:\n");
    for (int i = 0; i < 3; ++i) std::printf("  %9.5f %9.5f %9.5f\n", m[i][0], m[i][1], m[i][2]);
    std::printf("largest difference from the turn of %g %g %g: %.5f\n", lat, lon, scroll, worst);
    return 0;
}

// ffmpeg's v360 (probed with "fit": yaw, pitch and roll alone and together)
// takes an output direction g to the input direction
// Rz(yaw) · Ry(−pitch) · Rx(−roll) · g, in the geographic frames of both
// pictures; the angles of a turn are those of its Z-Y-X decomposition.
int v360(double lat, double lon, double scroll)
{
    const Rotation ours(lat, lon, scroll);
    const Vec x = ours.toTexture({1, 0, 0}), y = ours.toTexture({0, 1, 0}), z = ours.toTexture({0, 0, 1});
    // q = [x y z] as columns: q[r][c].
    const double q10 = x.y, q00 = x.x, q20 = x.z, q21 = y.z, q22 = z.z;
    const double degree = 180 / kPi;
    const double yaw = std::atan2(q10, q00) * degree;
    const double theta = -std::asin(std::clamp(q20, -1.0, 1.0)) * degree;
    const double phi = std::atan2(q21, q22) * degree;
    std::printf("yaw=%.9f:pitch=%.9f:roll=%.9f\n", yaw, -theta, -phi);
    return 0;
}

// Hugin's nona (probed with "fit": yaw, pitch and roll alone and together)
// takes an output direction g to the input direction
// Rx(roll) · Ry(pitch) · Rz(−yaw) · g: the angles of a turn are those of its
// X-Y-Z decomposition.
int nona(double lat, double lon, double scroll)
{
    const Rotation ours(lat, lon, scroll);
    const Vec x = ours.toTexture({1, 0, 0}), y = ours.toTexture({0, 1, 0}), z = ours.toTexture({0, 0, 1});
    // q = [x y z] as columns: q[r][c].
    const double q00 = x.x, q01 = y.x, q02 = z.x, q12 = z.y, q22 = z.z;
    const double degree = 180 / kPi;
    const double pitch = std::asin(std::clamp(q02, -1.0, 1.0)) * degree;
    const double roll = std::atan2(-q12, q22) * degree;
    const double yaw = -std::atan2(-q01, q00) * degree;
    std::printf("y%.9f p%.9f r%.9f\n", yaw, pitch, roll);
    return 0;
}

int turn(double lat, double lon, double scroll)
{
    const Rotation ours(lat, lon, scroll);
    const Vec c[3] = {ours.toTexture({1, 0, 0}), ours.toTexture({0, 1, 0}), ours.toTexture({0, 0, 1})};
    std::printf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", c[0].x, c[1].x, c[2].x, c[0].y, c[1].y,
                c[2].y, c[0].z, c[1].z, c[2].z);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> a(argv + 1, argv + argc);
    try {
        if ((a.size() == 3 || a.size() == 4) && a[0] == "texture") {
            const int32_t w = std::atoi(a[1].c_str());
            const Sky sky(w, kStars);
            save(sky.render({w, w / 2}, nullptr, true), w, w / 2, a[2], a.size() == 4 ? a[3] : "8");
            return 0;
        }
        if ((a.size() == 7 || a.size() == 8) && a[0] == "ideal") {
            const int32_t w = std::atoi(a[2].c_str());
            const Sky sky(std::atoi(a[1].c_str()), kStars);
            const Rotation rotation(std::atof(a[3].c_str()), std::atof(a[4].c_str()), std::atof(a[5].c_str()));
            save(sky.render({w, w / 2}, &rotation, true), w, w / 2, a[6], a.size() == 8 ? a[7] : "8");
            return 0;
        }
        if (a.size() == 8 && a[0] == "score")
            return score(std::atoi(a[1].c_str()), std::atof(a[2].c_str()), std::atof(a[3].c_str()),
                         std::atof(a[4].c_str()), a[5], a[6], a[7]);
        if (a.size() == 3 && a[0] == "probe") return probe(std::atoi(a[1].c_str()), a[2]);
        if (a.size() == 4 && a[0] == "v360")
            return v360(std::atof(a[1].c_str()), std::atof(a[2].c_str()), std::atof(a[3].c_str()));
        if (a.size() == 4 && a[0] == "nona")
            return nona(std::atof(a[1].c_str()), std::atof(a[2].c_str()), std::atof(a[3].c_str()));
        if (a.size() == 4 && a[0] == "turn")
            return turn(std::atof(a[1].c_str()), std::atof(a[2].c_str()), std::atof(a[3].c_str()));
        if (a.size() == 5 && a[0] == "fit")
            return fit(std::atof(a[1].c_str()), std::atof(a[2].c_str()), std::atof(a[3].c_str()), a[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sky_quality: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: see the top of bench/quality/sky_quality.cpp\n");
    return 2;
}
