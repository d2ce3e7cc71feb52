#include "render/BmpBands.h"

#include "platform/Exceptions.h"
#include "projection/ProjectionKernel.h"
#include "render/BandSize.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace gyrelle::render {

namespace {

// Bands in turn: one written, one mapped, one ready when the two take
// unequal times.
constexpr int kBandsInTurn = 3;

} // namespace

void StreamBitmapToBmp(const BitmapRows& texture, const MappingSetup& setup, FileReplacement& file,
                       const ProgressReport& progress, const std::function<void()>& checkTexture)
{
    const Bitmap& form = *texture.form;
    const std::vector<uint8_t> headers = form.fileHeaders();
    const int32_t width = form.width(), height = form.height();
    const int32_t turned = std::clamp(setup.geometry.height, 0, height);
    const size_t pixelBytes = size_t(std::max(width, 0)) * 3;
    const size_t stride = form.stride();
    const bool topDown = form.topDown();
    auto check = [&] {
        if (checkTexture) checkTexture();
    };
    file.write([&](FileSink& sink) {
        if (headers.empty()) return;
        // The rows go to the file from where they lie, a band's in the
        // reverse of its order for a bottom-up file, with no copy putting
        // them in order first.
        std::vector<FileSink::Piece> pieces;
        // Rows first … first + count − 1 in the file's order, row y from rowOf(y).
        auto put = [&](int32_t first, int32_t count, auto rowOf) {
            pieces.clear();
            for (int32_t n = 0; n < count; ++n) pieces.push_back({rowOf(topDown ? first + n : first + count - 1 - n), stride});
            sink.writePieces(pieces.data(), pieces.size());
        };
        const int32_t bandRows = int32_t(BandRows(BandWork::BmpRows, stride));
        // The texture's own rows, from H down: last in a top-down file, first otherwise.
        auto ownRows = [&] {
            for (int32_t done = 0; done < height - turned; done += bandRows) {
                const int32_t count = std::min(bandRows, height - turned - done);
                put(topDown ? turned + done : height - done - count, count, [&](int32_t y) { return texture.row(y); });
            }
        };
        try {
            sink.write(headers.data(), headers.size());
            if (!topDown) ownRows();
            // Told on the scale of the columns, as the whole bitmap's loop tells
            // it, so that the captions end where that loop's end.
            PercentReporter percent(progress, width);
            percent.done(0);
            if (turned > 0) {
                // Bands taken in turn, one mapped while the one before is
                // written; their pixels left unset where the mapping writes
                // every one of them (all W columns of each row it maps).
                const int32_t rows = std::min(bandRows, turned);
                std::vector<Bitmap> bands;
                for (int k = 0; k < kBandsInTurn; ++k)
                    bands.push_back(setup.geometry.width >= width ? Bitmap::sameFormResized(form, width, rows)
                                                                  : Bitmap::filled(width, rows, 24, kBlack));
                int32_t made = 0;
                ProjectionOptions options;
                options.bottomUp = !topDown;
                ProjectBands(
                    setup, texture, std::span<Bitmap>(bands), 0, turned,
                    [&](int32_t first, int32_t count, Bitmap& band) {
                        // The bytes past each row's last pixel are the texture's.
                        if (stride > pixelBytes)
                            for (int32_t n = 0; n < count; ++n)
                                std::memcpy(band.row(n) + pixelBytes, texture.row(first + n) + pixelBytes,
                                            stride - pixelBytes);
                        check();
                        put(first, count, [&](int32_t y) { return band.row(y - first); });
                        made += count;
                        percent.done(int32_t(int64_t(made) * (width - 1) / turned));
                    },
                    options);
            }
            if (topDown) ownRows();
        } catch (const EWriteError&) {
            // Rows written straight from a file's pages fail to be written,
            // not read, when the file was cut short: say what it was.
            check();
            throw;
        }
        check();
    });
}

} // namespace gyrelle::render
