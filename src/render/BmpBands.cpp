#include "render/BmpBands.h"

#include "projection/ProjectionKernel.h"
#include "render/BandSize.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gyrelle::render {

void StreamBitmapToBmp(const Bitmap& texture, const MappingSetup& setup, FileReplacement& file,
                       const ProgressReport& progress)
{
    const std::vector<uint8_t> headers = texture.fileHeaders();
    const int32_t width = texture.width(), height = texture.height();
    const int32_t turned = std::clamp(setup.geometry.height, 0, height);
    const size_t pixelBytes = size_t(std::max(width, 0)) * 3;
    const size_t stride = (pixelBytes + 3) / 4 * 4;
    const bool topDown = texture.topDown();
    file.write([&](FileSink& sink) {
        if (headers.empty()) return;
        std::vector<uint8_t> rows;
        // Rows first … first + count − 1 of `from` (its row first − origin
        // holding row first) in the file's order; the bytes past each row's
        // last pixel are the texture's.
        auto put = [&](const Bitmap& from, int32_t origin, int32_t first, int32_t count) {
            rows.resize(size_t(count) * stride);
            for (int32_t n = 0; n < count; ++n) {
                const int32_t y = topDown ? first + n : first + count - 1 - n;
                uint8_t* out = rows.data() + size_t(n) * stride;
                std::memcpy(out, from.row(y - origin), pixelBytes);
                std::memcpy(out + pixelBytes, texture.row(y) + pixelBytes, stride - pixelBytes);
            }
            sink.write(rows.data(), rows.size());
        };
        const int32_t bandRows = int32_t(BandRows(BandWork::BitmapStream, stride));
        // The texture's own rows, from H down: last in a top-down file, first otherwise.
        auto ownRows = [&] {
            for (int32_t done = 0; done < height - turned; done += bandRows) {
                const int32_t count = std::min(bandRows, height - turned - done);
                put(texture, 0, topDown ? turned + done : height - done - count, count);
            }
        };
        sink.write(headers.data(), headers.size());
        if (!topDown) ownRows();
        // Told on the scale of the columns, as the whole bitmap's loop tells
        // it, so that the captions end where that loop's end.
        PercentReporter percent(progress, width);
        percent.done(0);
        if (turned > 0) {
            Bitmap band = Bitmap::filled(width, std::min(bandRows, turned), 24, kBlack);
            int32_t made = 0;
            ProjectionOptions options;
            options.bottomUp = !topDown;
            ProjectBands(
                setup, texture, band, 0, turned,
                [&](int32_t first, int32_t count, const Bitmap& b) {
                    put(b, first, first, count);
                    made += count;
                    percent.done(int32_t(int64_t(made) * (width - 1) / turned));
                },
                options);
        }
        if (topDown) ownRows();
    });
}

} // namespace gyrelle::render
