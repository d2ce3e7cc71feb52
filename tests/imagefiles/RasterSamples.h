/*
 * Builds a form, fills a raster of that form with samples computed from position and seed, and
 * compares two rasters bit for bit. A test passes FormOf's result to PatternRaster, sends the
 * raster through a file and gives both to SameSamples. Nothing is random or shared, so the same
 * form and seed give the same samples on every run.
 */
#pragma once
// Rasters of every form with distinct, reproducible samples, and their
// comparison sample for sample.
#include "imagefiles/Raster.h"
#include "platform/HalfFloat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace gyrelle::imagefiles::testing {

inline RasterForm FormOf(uint32_t width, uint32_t height, ColourModel model, int bits,
                         SampleKind kind = SampleKind::Unsigned)
{
    RasterForm f;
    f.width = width;
    f.height = height;
    f.layout = {model, bits, kind};
    // A full palette of 2^bits entries. Each channel is an 8-bit value times 257, so it survives a
    // file that keeps 8 bits a channel: entry 1 has red 37 * 257 = 9509, or 0x2525. Alpha cycles
    // through 255, 215 and 175 before widening.
    if (model == ColourModel::Palette)
        for (uint32_t i = 0; i < (1u << bits); ++i)
            f.palette.push_back({uint16_t(i * 37 % 256 * 257), uint16_t(i * 91 % 256 * 257),
                                 uint16_t(i * 13 % 256 * 257), uint16_t((255 - i % 3 * 40) * 257)});
    return f;
}

// Samples that use every bit of their depth: 16-bit ones have busy low
// bytes, float and half ones fractions, signs and values past 1.
inline Raster PatternRaster(const RasterForm& form, uint32_t seed = 1)
{
    Raster r = Raster::uninitialised(form);
    const PixelLayout& l = form.layout;
    const uint32_t samples = form.width * uint32_t(l.channels());
    for (uint32_t y = 0; y < form.height; ++y) {
        uint8_t* row = r.row(y);
        for (uint32_t i = 0; i < samples; ++i) {
            // Column, row and seed all enter the value, so swapped rows or shifted samples show up
            // in the comparison.
            const uint32_t v = (i * 2654435761u) ^ (y * 40503u) ^ (seed * 977u);
            if (l.kind == SampleKind::Float) {
                // Spans about -24.4 to 24.4 in steps of 1/4096: v = 977 gives -99023 / 4096, about
                // -24.18.
                const float f = float(int32_t(v % 200001) - 100000) / 4096.0f;
                std::memcpy(row + 4 * i, &f, 4);
            } else if (l.kind == SampleKind::Half) {
                const uint16_t h = floatToHalf(float(int32_t(v % 200001) - 100000) / 4096.0f);
                std::memcpy(row + 2 * i, &h, 2);
            } else if (l.bitsPerSample == 16) {
                const uint16_t s = uint16_t(v ^ (v >> 16));
                std::memcpy(row + 2 * i, &s, 2);
            } else if (l.bitsPerSample == 8) {
                row[i] = uint8_t(v ^ (v >> 8));
            } else {
                // Narrow samples take a byte each in a raster, unpacked, and the mask keeps them
                // in range: v = 977 at 4 bits gives 15.
                row[i] = uint8_t((v ^ (v >> 5)) & ((1u << l.bitsPerSample) - 1));
            }
        }
    }
    return r;
}

inline ::testing::AssertionResult SameSamples(const Raster& expected, const Raster& actual)
{
    // Layout and size come first, because the row comparison reads the expected row length from
    // both rasters.
    if (!(expected.form().layout == actual.form().layout))
        return ::testing::AssertionFailure() << "layout " << describeLayout(actual.layout()) << ", expected "
                                             << describeLayout(expected.layout());
    if (expected.width() != actual.width() || expected.height() != actual.height())
        return ::testing::AssertionFailure() << "size " << actual.width() << " x " << actual.height();
    // Compares rowBytes() and not the stride, so bytes after a row's samples do not count. Floats
    // are compared by their bits.
    for (uint32_t y = 0; y < expected.height(); ++y)
        if (std::memcmp(expected.row(y), actual.row(y), expected.form().rowBytes()) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    if (expected.form().palette != actual.form().palette)
        return ::testing::AssertionFailure() << "palette differs";
    return ::testing::AssertionSuccess();
}

} // namespace gyrelle::imagefiles::testing
