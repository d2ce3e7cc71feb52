#pragma once
// Textures and a reference run for the projection command tests: the reference
// is the plain per-pixel loop over MapToSource and the bitmap's own pixel
// access, so the command's bulk and parallel paths are checked against the
// simplest statement of what they must do.
#include "platform/Bitmap.h"
#include "platform/Picture.h"
#include "projection/MapToSource.h"
#include "projection/ProjectionKernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gyrelle::test {

// A 24-bit texture whose every pixel has its own colour, so that a wrong
// source pixel cannot go unseen: colour = column × 4096 + row (W ≤ 4096).
inline Bitmap numberedTexture(int32_t width, int32_t height)
{
    Bitmap b = Bitmap::filled(width, height, 24, kBlack);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) b.setPixel(x, y, Color(x) * 4096u + Color(y) + 1u);
    return b;
}

inline Picture pictureOf(Bitmap b)
{
    Picture p;
    p.setBitmap(std::move(b));
    return p;
}

struct RunResult {
    Bitmap output;
    std::string error; // empty: no failure
    std::vector<int64_t> percents; // as the progress report was told them
};

inline RunResult referenceRun(const MappingSetup& setup, const Bitmap& texture, Bitmap output)
{
    RunResult r;
    const int32_t width = setup.geometry.width, height = setup.geometry.height;
    try {
        for (int32_t x = 0; x < width; ++x) {
            const int64_t percent = ProgressPercent(x, width);
            if (r.percents.empty() || r.percents.back() != percent) r.percents.push_back(percent);
            for (int32_t y = 0; y < height; ++y) {
                const SourcePixel s = MapToSource(setup, x, y);
                output.setPixel(x, y, texture.pixel(s.column, s.row));
            }
        }
    } catch (const Exception& e) {
        r.error = e.message();
    }
    r.output = std::move(output);
    return r;
}

inline RunResult kernelRun(const MappingSetup& setup, const Bitmap& texture, Bitmap output,
                           const ProjectionOptions& options)
{
    RunResult r;
    const Picture source = pictureOf(texture);
    Picture target = pictureOf(std::move(output));
    try {
        ProjectPixels(setup, source, target, [&](int64_t p) { r.percents.push_back(p); }, options);
    } catch (const Exception& e) {
        r.error = e.message();
    }
    r.output = target.bitmap();
    return r;
}

} // namespace gyrelle::test
