#pragma once
// Small textures and rotations for the filter tests.
#include "platform/Bitmap.h"
#include "platform/HalfFloat.h"
#include "projection/AngleInputs.h"
#include "projection/MappingSetup.h"
#include "projection/filters/SphereRaster.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gyrelle::test {

// The command's set-up for angles in degrees, at texture width W.
inline MappingSetup rotation(int32_t width, double latitude, double longitude, double scroll)
{
    return MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, latitude, longitude, scroll));
}

// An interleaved raster of its own, 8-bit unless told.
struct Raster {
    int32_t width, rows, channels;
    SampleType sample;
    std::vector<uint8_t> bytes;

    Raster(int32_t w, int32_t r, int c, SampleType s = SampleType::U8)
        : width(w), rows(r), channels(c), sample(s), bytes(size_t(w) * r * pixelBytes())
    {
    }
    size_t pixelBytes() const { return size_t(channels) * sampleBytes(sample); }
    uint8_t* at(int32_t x, int32_t y) { return bytes.data() + (size_t(y) * width + x) * pixelBytes(); }
    const uint8_t* at(int32_t x, int32_t y) const { return bytes.data() + (size_t(y) * width + x) * pixelBytes(); }
    RasterView view() const { return {bytes.data(), size_t(width) * pixelBytes(), width, rows, channels, sample}; }
    RasterTarget target() { return {bytes.data(), size_t(width) * pixelBytes(), width, rows, channels, sample}; }
};

// Direction of a continuous texture position on a grid of W × R, in the
// mapping's convention for a column offset of 0: longitude −x · 2 pi / W,
// latitude pi / 2 − y · pi / R.
struct Direction {
    double x, y, z;
};

inline Direction directionAt(double tx, double ty, int32_t width, int32_t rows)
{
    const double pi = 3.141592653589793;
    const double lon = -tx * 2 * pi / width, lat = pi / 2 - ty * pi / rows;
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// One sample of a pixel as a number, and back.
inline double sampleValue(const uint8_t* pixel, SampleType sample, int k)
{
    switch (sample) {
    case SampleType::U8: return pixel[k];
    case SampleType::U16: {
        uint16_t v;
        std::memcpy(&v, pixel + 2 * k, 2);
        return v;
    }
    case SampleType::F32: {
        float v;
        std::memcpy(&v, pixel + 4 * k, 4);
        return v;
    }
    case SampleType::F16: {
        uint16_t h;
        std::memcpy(&h, pixel + 2 * k, 2);
        return halfToFloat(h);
    }
    }
    return 0;
}

inline void setSampleValue(uint8_t* pixel, SampleType sample, int k, double v)
{
    if (sample == SampleType::U8) {
        pixel[k] = uint8_t(v);
    } else if (sample == SampleType::U16) {
        const uint16_t s = uint16_t(v);
        std::memcpy(pixel + 2 * k, &s, 2);
    } else if (sample == SampleType::F16) {
        const uint16_t h = floatToHalf(float(v));
        std::memcpy(pixel + 2 * k, &h, 2);
    } else {
        const float f = float(v);
        std::memcpy(pixel + 4 * k, &f, 4);
    }
}

} // namespace gyrelle::test
