/*
 * Builds the projected picture in bands of rows and streams them to a writer. Within a band,
 * workers map rows in parallel and copy whole pixels in the texture's own form; the calling thread
 * then converts the band if the output form differs and writes it, so rows reach the writer from
 * top to bottom. Sources outside the texture take a black pixel prepared once for its layout.
 * Faults met by the mapping are raised only after the last band.
 */
#include "cli/RasterProjection.h"

#include "cli/RowMapping.h"
#include "imagefiles/ParallelTasks.h"
#include "imagefiles/RowConversion.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace gyrelle::cli {

using namespace imagefiles;

namespace {

// About this many bytes of output rows per band.
constexpr size_t kBandBytes = size_t(8) << 20;

// Copies the pixels of one output row, `Size` bytes each.
template <size_t Size>
void copyRow(const Raster& texture, const SourcePixel* sources, uint32_t width, const uint8_t* black, uint8_t* out)
{
    const uint32_t textureWidth = texture.width(), textureHeight = texture.height();
    for (uint32_t x = 0; x < width; ++x) {
        const SourcePixel p = sources[x];
        // The casts turn a negative position into a very large one (-1 becomes 4294967295), so one
        // comparison per axis rejects both sides of the texture.
        const uint8_t* from = uint32_t(p.column) < textureWidth && uint32_t(p.row) < textureHeight
                                  ? texture.row(uint32_t(p.row)) + size_t(p.column) * Size
                                  : black;
        std::memcpy(out + size_t(x) * Size, from, Size);
    }
}

using RowCopy = void (*)(const Raster&, const SourcePixel*, uint32_t, const uint8_t*, uint8_t*);

// Picks the copy whose pixel size is fixed at compile time, which gives the inner loop a constant
// length to copy. A size not listed throws, and as the choice is made before the first band,
// nothing has been written by then.
RowCopy rowCopyFor(int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1: return copyRow<1>;
    case 2: return copyRow<2>;
    case 3: return copyRow<3>;
    case 4: return copyRow<4>;
    case 6: return copyRow<6>;
    case 8: return copyRow<8>;
    case 12: return copyRow<12>;
    case 16: return copyRow<16>;
    }
    throw Exception("unexpected pixel size " + std::to_string(bytesPerPixel));
}

} // namespace

// Starts from all zero bytes, which is already black for colours without a palette or alpha. A
// palette needs the index of its darkest entry instead, and an alpha channel must be made opaque.
std::vector<uint8_t> BlackPixel(const RasterForm& form)
{
    const PixelLayout& l = form.layout;
    std::vector<uint8_t> black(size_t(l.bytesPerPixel()), 0);
    if (l.model == ColourModel::Palette) {
        // The nearest entry to black, the first on a tie.
        uint64_t best = std::numeric_limits<uint64_t>::max();
        for (size_t i = 0; i < form.palette.size(); ++i) {
            const PaletteEntry& e = form.palette[i];
            const uint64_t d = uint64_t(e.red) * e.red + uint64_t(e.green) * e.green + uint64_t(e.blue) * e.blue;
            // The strict comparison keeps the first of equal entries. For (255,255,255) and
            // (10,10,10) the distances are 195075 and 300, so index 1 is chosen; an empty palette
            // leaves index 0.
            if (d < best) {
                best = d;
                black[0] = uint8_t(i);
            }
        }
    } else if (hasAlpha(l.model)) {
        // Alpha is taken as the last channel: with four channels of 2 bytes it starts at byte 6.
        // Opaque is 1.0 for floats and all bits set for integers.
        uint8_t* alpha = black.data() + size_t(l.channels() - 1) * size_t(l.bytesPerSample());
        if (l.kind == SampleKind::Float) {
            const float one = 1.0f;
            std::memcpy(alpha, &one, 4);
        } else {
            std::memset(alpha, 0xFF, size_t(l.bytesPerSample()));
        }
    }
    return black;
}

void ProjectRaster(const MappingSetup& setup, const Raster& texture, const RasterForm& outputForm,
                   RowWriter& writer, const ProgressReport& progress)
{
    const RasterForm& form = texture.form();
    const uint32_t width = form.width;
    const uint32_t height = form.height;
    // Rows from here down are copied unchanged. A negative geometry height counts as 0, and one
    // taller than the texture stops at its last row.
    const uint32_t mapped = uint32_t(std::min<int64_t>(std::max(setup.geometry.height, 0), height));
    const RowConversion conversion(form, outputForm);
    const std::vector<uint8_t> black = BlackPixel(form);
    const RowCopy copy = rowCopyFor(form.layout.bytesPerPixel());
    RowMapping mapping(setup);

    const size_t rowBytes = form.rowBytes();
    const size_t outRowBytes = outputForm.rowBytes();
    // For rows of 12288 bytes this gives 8388608 / 12288 = 682 rows. The lower bound keeps the
    // loop advancing when a single row exceeds the band size.
    const uint32_t bandRows = uint32_t(std::clamp<size_t>(kBandBytes / std::max<size_t>(rowBytes, 1), 1, 4096));
    std::unique_ptr<uint8_t[]> band(new uint8_t[size_t(bandRows) * rowBytes]);
    // Stays null when the forms match, which is what the loop tests to write the band directly.
    std::unique_ptr<uint8_t[]> converted(conversion.identity() ? nullptr : new uint8_t[size_t(bandRows) * outRowBytes]);
    const unsigned threads = codecThreads();
    // One row of sources per worker.
    std::vector<std::unique_ptr<SourcePixel[]>> sources(threads);

    std::string lastCaption;
    auto tell = [&](uint32_t rowsDone) {
        if (!progress || mapped == 0)
            return;
        // Caps the count at the last row's index, so the final call with all rows done still
        // passes a valid row. Captions equal to the previous one are not sent.
        const std::string caption = ProgressCaption(int32_t(std::min(rowsDone, mapped - 1)), int32_t(mapped));
        if (caption != lastCaption)
            progress(lastCaption = caption);
    };
    tell(0);
    for (uint32_t y0 = 0; y0 < height; y0 += bandRows) {
        const uint32_t rows = std::min(bandRows, height - y0);
        runTasks(rows, threads, [&](size_t i, unsigned worker) {
            const uint32_t y = y0 + uint32_t(i);
            uint8_t* out = band.get() + i * rowBytes;
            if (y >= mapped) {
                std::memcpy(out, texture.row(y), rowBytes);
                return;
            }
            // Each worker allocates its row on first use and reuses it in later bands. This relies
            // on no two tasks running at once under the same worker number.
            if (!sources[worker])
                sources[worker].reset(new SourcePixel[width]);
            mapping.mapRow(int32_t(y), sources[worker].get());
            copy(texture, sources[worker].get(), width, black.data(), out);
        });
        if (converted) {
            // Runs after the workers have finished the band, so it reads only completed rows.
            for (uint32_t i = 0; i < rows; ++i)
                conversion.convert(band.get() + i * rowBytes, converted.get() + i * outRowBytes);
            writer.writeRows(converted.get(), outRowBytes, rows);
        } else {
            writer.writeRows(band.get(), rowBytes, rows);
        }
        tell(std::min(y0 + rows, mapped));
    }
    if (mapped > 0)
        tell(mapped);
    // Can throw after all the rows have gone to the writer, so a caller must not take a fully
    // written picture as a sign of success.
    mapping.raiseFirstFault();
}

} // namespace gyrelle::cli
