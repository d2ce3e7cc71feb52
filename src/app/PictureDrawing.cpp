/*
 * Copies bitmap pixels into opaque 32-bit QImages, repeating or skipping source pixels without
 * blending. One function fits a whole bitmap to an area, the other magnifies a part by a whole
 * factor.
 */
#include "app/PictureDrawing.h"

#include "platform/Bitmap.h"

#include <algorithm>
#include <vector>

namespace gyrelle::app {

QImage DrawBitmap(const gyrelle::Bitmap& bitmap, QSize area, bool stretched)
{
    const int32_t w = bitmap.width();
    const int32_t h = bitmap.height();
    if (w <= 0 || h <= 0 || area.isEmpty())
        return {};

    // Unstretched, a larger bitmap is cropped and a smaller one gives a smaller image, with no
    // padding.
    const int outW = stretched ? area.width() : std::min<int>(w, area.width());
    const int outH = stretched ? area.height() : std::min<int>(h, area.height());
    QImage image(outW, outH, QImage::Format_RGB32);

    // The source column of every output column, formed once.
    std::vector<int32_t> columns(static_cast<size_t>(outW));
    // Stretching 3 columns to 6 gives sources 0, 0, 1, 1, 2, 2. The product is formed in 64 bits
    // so that large sizes do not overflow.
    for (int x = 0; x < outW; ++x)
        columns[size_t(x)] = stretched ? int32_t((int64_t(x) * w) / outW) : x;

    for (int y = 0; y < outH; ++y) {
        const int32_t sy = stretched ? int32_t((int64_t(y) * h) / outH) : y;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < outW; ++x)
            line[x] = 0xFF000000u | (bitmap.pixel(columns[size_t(x)], sy) & 0xFFFFFFu);
    }
    return image;
}

QImage DrawBitmapPart(const gyrelle::Bitmap& bitmap, QRect source, int zoom)
{
    // The result covers only the clipped part, so it can be smaller than the caller asked for.
    source &= QRect(0, 0, bitmap.width(), bitmap.height());
    if (source.isEmpty() || zoom < 1)
        return {};
    QImage image(source.width() * zoom, source.height() * zoom, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Integer division repeats each source pixel as a zoom × zoom block.
        const int32_t sy = source.top() + y / zoom;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xFF000000u | (bitmap.pixel(source.left() + x / zoom, sy) & 0xFFFFFFu);
    }
    return image;
}

} // namespace gyrelle::app
