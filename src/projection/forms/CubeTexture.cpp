/*
 * Turns six cube faces into a sampling source and fills rows of an output picture from it. The
 * constructor copies each face into the middle of a larger buffer and fills the rim from
 * neighbouring faces, so later reads near an edge need no special case. For each output pixel, the
 * picture gives a sky direction, the DirectionMap turns it into the texture's sky, and place()
 * converts it to a face and a position in that face's bordered buffer. Nearest copies one pixel
 * from there, while the other filters accumulate weighted kernel samples, one or many per pixel.
 */
#include "projection/forms/CubeTexture.h"

#include "platform/HalfFloat.h"
#include "projection/filters/AreaFilter.h"
#include "projection/filters/FilterKernels.h"
#include "projection/filters/FilterSampler.h"
#include "projection/filters/FilterTaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gyrelle {

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;

// Values keep their stored scale: a U8 sample of 200 comes back as 200.0, not a fraction. Wider
// types go through memcpy because a row's bytes need not be aligned for them.
double sampleAt(const RasterView& v, int32_t x, int32_t y, int k)
{
    const uint8_t* p = v.row(y) + size_t(x) * v.pixelBytes() + size_t(k) * sampleBytes(v.sample);
    switch (v.sample) {
    case SampleType::U8: return *p;
    case SampleType::U16: {
        uint16_t s;
        std::memcpy(&s, p, 2);
        return s;
    }
    case SampleType::F32: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case SampleType::F16: {
        uint16_t h;
        std::memcpy(&h, p, 2);
        return halfToFloat(h);
    }
    }
    return 0;
}

// Takes the scale sampleAt() returns. Integer types round half up and then clamp, so 254.5 is
// stored as 255 and −3 as 0; float types are not clamped.
void putSample(uint8_t* p, SampleType type, double value)
{
    switch (type) {
    case SampleType::U8: *p = uint8_t(std::clamp(std::floor(value + 0.5), 0.0, 255.0)); break;
    case SampleType::U16: {
        const uint16_t s = uint16_t(std::clamp(std::floor(value + 0.5), 0.0, 65535.0));
        std::memcpy(p, &s, 2);
        break;
    }
    case SampleType::F32: {
        const float f = float(value);
        std::memcpy(p, &f, 4);
        break;
    }
    case SampleType::F16: {
        const uint16_t h = floatToHalf(float(value));
        std::memcpy(p, &h, 2);
        break;
    }
    }
}

} // namespace

CubeTexture::CubeTexture(const std::array<RasterView, 6>& faces, CubeFrame frame, int32_t size)
    : frame_(frame), size_(size)
{
    const int32_t side = size + 2 * kCubeBorder;
    const size_t pixel = faces[0].pixelBytes(), stride = size_t(side) * pixel;
    for (size_t f = 0; f < 6; ++f) {
        // The view made next keeps a bare pointer into this buffer, so the buffer must have its
        // final size first and must not be resized afterwards.
        pixels_[f].resize(stride * size_t(side));
        views_[f] = {pixels_[f].data(), stride, side, side, faces[f].channels, faces[f].sample};
        views_[f].allFinite = faces[f].allFinite;
        const FaceAxes& axes = FaceAxesOf(kCubeFaces[f]);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                uint8_t* out = pixels_[f].data() + size_t(y) * stride + size_t(x) * pixel;
                // Face coordinates, running from −kCubeBorder to size + kCubeBorder − 1; values
                // outside 0 … size − 1 are border.
                const int32_t fx = x - kCubeBorder, fy = y - kCubeBorder;
                if (fx >= 0 && fy >= 0 && fx < size && fy < size) {
                    std::memcpy(out, faces[f].row(fy) + size_t(fx) * pixel, pixel);
                    continue;
                }
                // Past the edge: the face the direction falls on, bilinear.
                const double a = 2.0 * (fx + 0.5) / size - 1, b = 2.0 * (fy + 0.5) / size - 1;
                // With size 4, pixel (−1, 1) of +X has a = −1.25 and b = −0.25, giving the
                // direction (1, 0.25, 1.25). Z is largest, so it falls on +Z at a = 0.8, b = −0.2,
                // which makes u = 3.1 and w = 1.1 below.
                const FacePosition there = FaceOfDirection(axes.centre + a * axes.alongA + b * axes.alongB);
                const RasterView& v = faces[size_t(there.face)];
                const double u = (there.a + 1) * size / 2 - 0.5, w = (there.b + 1) * size / 2 - 0.5;
                const int32_t u0 = int32_t(std::floor(u)), w0 = int32_t(std::floor(w));
                const double du = u - u0, dw = w - w0;
                // Clamped because u can reach half a pixel beyond the outermost centres: at u =
                // 3.1 of a face 4 wide, the right-hand neighbour would be column 4, so column 3 is
                // read again.
                auto at = [&](int32_t i, int32_t j, int k) {
                    return sampleAt(v, std::clamp(i, 0, size - 1), std::clamp(j, 0, size - 1), k);
                };
                for (int k = 0; k < v.channels; ++k) {
                    const double value = (1 - dw) * ((1 - du) * at(u0, w0, k) + du * at(u0 + 1, w0, k))
                                         + dw * ((1 - du) * at(u0, w0 + 1, k) + du * at(u0 + 1, w0 + 1, k));
                    putSample(out + size_t(k) * sampleBytes(v.sample), v.sample, value);
                }
            }
    }
}

CubeTexture::Place CubeTexture::place(Vec3 textureSky) const
{
    const FacePosition p = FaceOfDirection(frame_.engineOfSky(textureSky));
    // Maps [−1, 1] to the face's span inside the border, pixel centres at halves: with size 512, a
    // = −1 gives x = 6, a = 0 gives 262 and a = 1 gives 518.
    return {size_t(p.face), (p.a + 1) * size_ / 2 + kCubeBorder, (p.b + 1) * size_ / 2 + kCubeBorder};
}

namespace {

template <typename Kernel, typename Pixel>
void kernelRows(const PixelDirections& picture, const CubeTexture& cube, const DirectionMap& turn, bool average,
                const RasterTarget& output, int32_t y0, int32_t y1)
{
    // Texture pixels per radian at a face's middle: the samples a footprint gets.
    const double perRadian = cube.size() / kQuarterTurn;
    for (int32_t y = y0; y < y1; ++y) {
        // Shifted back by firstColumn so that x, which counts columns of the whole picture, can
        // index it directly.
        uint8_t* out = output.row(y) - size_t(output.firstColumn) * Pixel::kBytes;
        for (int32_t x = output.firstColumn; x < output.firstColumn + output.width; ++x) {
            const SkyPoint p = picture.at(x + 0.5, y + 0.5);
            const Vec3 d = turn.textureSky(p.at);
            const CubeTexture::Place centre = cube.place(d);
            const RasterView& home = cube.bordered(centre.face);
            taps::SumsFor<Pixel> sums = taps::startSums<Pixel>(home, centre.x, centre.y);
            int32_t n = 1, m = 1;
            if (average) {
                n = AreaSamplesAlong(length(p.alongX) * perRadian);
                m = AreaSamplesAlong(length(p.alongY) * perRadian);
                if (n * m > kMaxAreaSamplesInAll) {
                    // Dividing both counts by the root of the excess keeps their proportion: at
                    // four times the limit, each is halved.
                    const double scale = std::sqrt(double(n) * m / kMaxAreaSamplesInAll);
                    n = std::max(1, int32_t(n / scale));
                    m = std::max(1, int32_t(m / scale));
                }
            }
            if (n == 1 && m == 1) {
                taps::accumulate<Kernel, Pixel>(home, centre.x, centre.y, 1.0f, sums);
            } else {
                // textureSky() is a pure rotation, hence linear, so it turns derivatives as
                // correctly as directions.
                const Vec3 dx = turn.textureSky(p.alongX), dy = turn.textureSky(p.alongY);
                const float weight = 1.0f / float(n * m);
                for (int32_t j = 0; j < m; ++j)
                    for (int32_t i = 0; i < n; ++i) {
                        // Offsets are centred on the pixel and stay within it: n = 4 gives −0.375,
                        // −0.125, 0.125 and 0.375.
                        const double s = (i + 0.5) / n - 0.5, t = (j + 0.5) / m - 0.5;
                        // Placed afresh for each sample, since one footprint may straddle several
                        // faces.
                        const CubeTexture::Place at = cube.place(d + s * dx + t * dy);
                        taps::accumulate<Kernel, Pixel>(cube.bordered(at.face), at.x, at.y, weight, sums);
                    }
            }
            taps::store<Pixel>(sums, home, centre.x, centre.y, out + size_t(x) * Pixel::kBytes);
        }
    }
}

} // namespace

void CubeTextureRows(const PixelDirections& picture, const CubeTexture& cube, const DirectionMap& turn,
                     FilterKind filter, const RasterTarget& output, int32_t y0, int32_t y1)
{
    // Whole pixels are copied byte for byte, with no conversion, so output and faces must share
    // one pixel form.
    if (filter == FilterKind::Nearest) {
        const size_t bytes = output.pixelBytes();
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = output.firstColumn; x < output.firstColumn + output.width; ++x) {
                const CubeTexture::Place at = cube.place(turn.textureSky(picture.at(x + 0.5, y + 0.5).at));
                const RasterView& v = cube.bordered(at.face);
                // A position exactly on the far edge would truncate into the border: with size
                // 512, x = 518 is held to 517, the face's last own column.
                const int32_t column = std::clamp(int32_t(at.x), kCubeBorder, kCubeBorder + cube.size() - 1);
                const int32_t row = std::clamp(int32_t(at.y), kCubeBorder, kCubeBorder + cube.size() - 1);
                std::memcpy(output.row(y) + size_t(x - output.firstColumn) * bytes, v.row(row) + size_t(column) * bytes,
                            bytes);
            }
        return;
    }
    const bool average = AveragesOverFootprints(filter, cube.grid(), picture.equivalentGrid());
    // Area has its averaging decided above under its own name, then takes its samples with the
    // bicubic kernel.
    const FilterKind kernel = filter == FilterKind::Area ? FilterKind::Bicubic : filter;
    // Face 0 selects the pixel type for all six, which relies on the faces sharing one form.
    taps::withFilterPixel(cube.bordered(0), [&](auto pixel) {
        kernels::withKernel(kernel, [&](auto k) {
            kernelRows<decltype(k), decltype(pixel)>(picture, cube, turn, average, output, y0, y1);
        });
    });
}

} // namespace gyrelle
