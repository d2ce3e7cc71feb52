#include "projection/filters/FilteredBitmap.h"

#include "platform/Exceptions.h"
#include "platform/ParallelFor.h"
#include "platform/PixelCodec.h"
#include "platform/PixelFormat.h"
#include "projection/filters/FilterSampler.h"
#include "projection/filters/OutputTiles.h"
#include "projection/filters/SamplingMap.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstring>
#include <vector>

namespace gyrelle {

namespace {


// Output rows in bands of 16, shared out over the cores by the platform's
// parallel loop; each band owns its rows of the output, nothing shared is
// written. Small bands even out rows of unequal cost (the area filter's
// footprints grow near a texture pole) and keep the progress moving; the
// calling thread (worker 0) tells it.
void forEachBand(int32_t rows, unsigned threads, PercentReporter& progress,
                 const std::function<void(int32_t, int32_t)>& work)
{
    constexpr int32_t kBand = 16;
    const int64_t bands = (int64_t(rows) + kBand - 1) / kBand;
    std::atomic<int32_t> done{0};
    parallelFor(bands, threads == 0 ? coreCount() : threads, [&](int64_t band, unsigned worker) {
        const int32_t y0 = int32_t(band) * kBand, y1 = std::min(rows, y0 + kBand);
        work(y0, y1);
        const int32_t now = done.fetch_add(y1 - y0) + (y1 - y0);
        if (worker == 0) progress.done(now);
    });
    progress.done(rows);
}

// The texture as 8-bit blue, green, red rows: a 24-bit bitmap as it stands,
// any other depth decoded into a copy.
struct TextureRaster {
    RasterView view;
    std::vector<uint8_t> decoded;
};

TextureRaster textureRaster(const Bitmap& texture)
{
    TextureRaster t;
    if (texture.bitCount() == 24) {
        t.view = {texture.row(0), texture.stride(), texture.width(), texture.height(), 3};
        return t;
    }
    const size_t stride = size_t(texture.width()) * 3;
    try {
        t.decoded.resize(stride * size_t(texture.height()));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    const pixfmt::PixelCodec codec(texture);
    for (int32_t y = 0; y < texture.height(); ++y) {
        const uint8_t* in = texture.row(y);
        uint8_t* out = t.decoded.data() + size_t(y) * stride;
        for (int32_t x = 0; x < texture.width(); ++x) {
            const Color c = codec.decode(pixfmt::readRaw(in, x, texture.bitCount()));
            out[3 * x] = blue(c);
            out[3 * x + 1] = green(c);
            out[3 * x + 2] = red(c);
        }
    }
    t.view = {t.decoded.data(), stride, texture.width(), texture.height(), 3};
    return t;
}

// Each output pixel takes the stored value of the texture pixel under its
// centre, so depth and colour table carry over unchanged.
void nearestRows(const SamplingMap& mapping, const Bitmap& texture, Bitmap& output, int32_t y0, int32_t y1)
{
    const int bits = texture.bitCount();
    double tx[kTileColumns], ty[kTileColumns];
    forEachTileRow(0, output.width(), y0, y1, [&](int32_t y, int32_t x0, int32_t count) {
        mapping.mapColumns(y, x0, count, tx, ty);
        uint8_t* out = output.row(y);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t column = std::clamp(int32_t(tx[i]), 0, texture.width() - 1);
            const int32_t row = std::clamp(int32_t(ty[i]), 0, texture.height() - 1);
            pixfmt::writeRaw(out, x0 + i, bits, pixfmt::readRaw(texture.row(row), column, bits));
        }
    });
}

} // namespace

OutputSize DefaultOutputSize(int32_t textureWidth) { return {textureWidth, textureWidth / 2}; }

bool IsExactProjection(FilterKind filter, OutputSize size, int32_t textureWidth)
{
    return filter == FilterKind::Nearest && size == DefaultOutputSize(textureWidth);
}

Bitmap ProjectFilteredBitmap(const MappingSetup& setup, const Picture& texture, FilterKind filter, OutputSize size,
                        const ProgressReport& progress, unsigned threads)
{
    const Bitmap& source = texture.bitmap(); // EUnsupportedOperation for an icon or a metafile
    const bool nearest = filter == FilterKind::Nearest;
    static const Bitmap kColour = Bitmap::filled(0, 0, 24, kBlack);
    Bitmap output = Bitmap::sameFormResized(nearest ? source : kColour, size.width, size.height);
    PercentReporter rowProgress(progress, size.height);
    if (source.width() < 1 || source.height() < 1) {
        // Nothing to sample: the output stays black.
        for (int32_t y = 0; y < size.height; ++y) std::memset(output.row(y), 0, output.stride());
        rowProgress.done(size.height);
        return output;
    }

    const SamplingMap mapping(setup, {source.width(), source.height()}, {size.width, size.height});
    if (nearest) {
        forEachBand(size.height, threads, rowProgress,
                    [&](int32_t y0, int32_t y1) { nearestRows(mapping, source, output, y0, y1); });
        return output;
    }
    const TextureRaster raster = textureRaster(source);
    const RasterTarget target{output.row(0), output.stride(), output.width(), output.height(), 3};
    forEachBand(size.height, threads, rowProgress,
                [&](int32_t y0, int32_t y1) { FilterRows(mapping, raster.view, filter, target, y0, y1); });
    return output;
}

} // namespace gyrelle
