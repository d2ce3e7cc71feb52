/*
 * Carries skies between HEALPix maps and flat images: a map into an equirectangular image, an
 * image or another map into a HEALPix map, and a map into an 8-bit picture to look at. Each time
 * the source is read whole and wrapped in a sampler that borrows its memory, and a turn of the sky
 * links output to source while threads fill separate slices. The two projections open their output
 * before they read the source and write it in bands or pieces; the picture to look at is held
 * whole.
 */
#include "render/HealpixRoute.h"

#include "imagefiles/HealpixFile.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/ParallelFor.h"
#include "platform/PictureBudget.h"
#include "projection/AngleInputs.h"
#include "projection/healpix/HealpixGrid.h"
#include "projection/healpix/SkySampling.h"
#include "projection/healpix/SkyTurn.h"
#include "render/BandSize.h"
#include "render/FilterableTexture.h"
#include "render/ImageFile.h"
#include "render/OutputBands.h"
#include "render/SampleTypeOf.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gyrelle::render {

using namespace imagefiles;

namespace {

// Borrows the map's values, so the map has to outlive the sampler that takes the view.
HealpixView viewOf(const HealpixPixels& map)
{
    return {map.values(), map.header.nside, map.header.nested, map.header.channels};
}

// A BMP's colours as an 8-bit RGB raster, for the samplers.
Raster rasterOfBitmap(const Bitmap& bitmap)
{
    RasterForm form;
    form.width = uint32_t(bitmap.width());
    form.height = uint32_t(bitmap.height());
    form.layout = {ColourModel::Rgb, 8, SampleKind::Unsigned};
    Raster raster = Raster::uninitialised(form);
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        uint8_t* row = raster.row(uint32_t(y));
        for (int32_t x = 0; x < bitmap.width(); ++x) {
            const Color c = bitmap.pixel(x, y);
            row[3 * x] = red(c);
            row[3 * x + 1] = green(c);
            row[3 * x + 2] = blue(c);
        }
    }
    return raster;
}

// Entries 0, 4 and 8 of the nine are the diagonal and have to be 1, the others 0. The tolerance
// takes up rounding in the matrix.
bool isIdentity(const SkyTurn& turn)
{
    const auto& m = turn.matrix();
    for (int i = 0; i < 9; ++i)
        if (std::fabs(m[size_t(i)] - (i % 4 == 0 ? 1.0 : 0.0)) > 1e-12) return false;
    return true;
}

} // namespace

int32_t HealpixTextureWidth(int64_t nside)
{
    // Four pixels for each nside, so 512 gives 2048. An nside of 536870912 would give 2147483648,
    // over the 32-bit range, and gets 2147483646. The width is even, so half of it is an exact
    // height.
    return int32_t(std::min<int64_t>(4 * nside, std::numeric_limits<int32_t>::max() - 1) & ~int64_t(1));
}

void ProjectHealpixToSky(TextureSource& texture, const OutputTarget& target, const Projection& projection)
{
    const HealpixHeader& header = texture.healpix().header();
    const OutputSize size = projection.size.value_or(DefaultOutputSize(texture.width()));
    // A HEALPix map's values are measurements: they go out as floats.
    const std::optional<FileKind> kind = fileKindOf(target.fileName);
    // CheckSavableName goes first, so that a name it refuses is reported as such and not as a BMP.
    if (!kind) {
        CheckSavableName(target.fileName);
        throw EInvalidGraphic("BMP holds no floating-point samples: write the output as TIFF");
    }
    RasterForm made;
    made.width = uint32_t(size.width);
    made.height = uint32_t(size.height);
    made.layout = {header.channels == 3 ? ColourModel::Rgb : ColourModel::Grey, 32, SampleKind::Float};
    const RasterForm outputForm = writableForm(*kind, made);
    const std::unique_ptr<FileReplacement> file = OpenImageFile(target.fileName);
    const HealpixPixels map = texture.healpix().read();
    const SkyTurn turn(projection.mappingFor(texture.width()));
    const HealpixSampler sky(viewOf(map));
    const SkyGrid grid{size.width, size.height};
    // Slices step through a band in floats: 2048 pixels of 3 channels are 6144 floats, or 24576
    // bytes.
    const size_t rowFloats = size_t(size.width) * size_t(header.channels);
    const unsigned threads = coreCount();
    writeImageFile(*file, *kind, outputForm, target.settings, [&](RowWriter& writer) {
        PercentReporter percent(projection.progress, size.height);
        if (size.height < 1)
            return;
        percent.done(0);
        const uint32_t bandRows = BandRows(BandWork::HealpixSky, made.rowBytes());
        WriteInBands(
            made, outputForm, bandRows, writer,
            [&](uint8_t* rows, uint32_t y0, uint32_t count) {
                // Rounded up so that a shorter last slice is counted; `end` keeps that slice
                // inside the band.
                const int64_t slices = (int64_t(count) + kFilteredSliceRows - 1) / kFilteredSliceRows;
                parallelFor(slices, threads, [&](int64_t slice, unsigned) {
                    const int32_t first = int32_t(y0) + int32_t(slice) * kFilteredSliceRows;
                    const int32_t end = std::min(int32_t(y0 + count), first + kFilteredSliceRows);
                    // `rows` begins at sky row y0, so the offset is taken from there. No two
                    // slices share a row, so they need no lock.
                    float* out = reinterpret_cast<float*>(rows) + size_t(first - int32_t(y0)) * rowFloats;
                    SkyRows(sky, turn, projection.filter, grid, first, end, out, rowFloats);
                });
            },
            [&](uint32_t rowsDone) { percent.done(int32_t(rowsDone)); });
    });
}

void ProjectSkyToHealpix(TextureSource& texture, const OutputTarget& target, const Projection& projection)
{
    // The caller must have chosen a HEALPix output before it comes here.
    const HealpixOutput& choice = *projection.healpix;
    if (const std::string fault = healpixNsideFault(choice.nside, choice.nested); !fault.empty())
        throw Exception("a HEALPix output cannot be made: " + fault);
    // For the limit below the map counts as 4 nside by 3 nside, which is its 12 nside² pixels:
    // 4096 x 3072 = 12582912 for nside 1024.
    const HealpixGrid grid(choice.nside, choice.nested);
    // Its pixels are never held whole, but the limit on what may be made holds.
    checkOutputPixelLimit(uint64_t(4 * choice.nside), uint64_t(3 * choice.nside));
    FileReplacement file(target.fileName);

    // The texture, and the sky it is read as.
    HealpixPixels map;
    Raster raster;
    // Declared after `map` and `raster`, so it is destroyed before the memory it reads from.
    std::unique_ptr<SkySampler> sky;
    // Stays empty for an image texture, and the map is then written without a frame name.
    std::string coordsys;
    if (texture.family() == PictureFamily::Healpix) {
        map = texture.healpix().read();
        coordsys = map.header.coordsys;
        sky = std::make_unique<HealpixSampler>(viewOf(map));
    } else {
        if (texture.family() == PictureFamily::Raster) {
            // Filterable whatever filter the projection names, since the output pixels are means
            // of samples.
            raster = FilterableTexture(texture.readRaster());
        } else {
            const Picture picture = texture.readPicture();
            if (!picture.hasBitmap())
                throw EInvalidGraphic("an icon or a metafile cannot be a texture for a HEALPix map");
            raster = rasterOfBitmap(picture.bitmap());
        }
        const PixelLayout& l = raster.layout();
        RasterView view{raster.row(0), raster.stride(), int32_t(raster.width()), int32_t(raster.height()),
                        l.channels(), SampleTypeOf(l)};
        sky = std::make_unique<EquirectSampler>(view);
    }
    const SkyTurn turn(projection.mappingFor(texture.width()));
    // The frame a map names is still its frame when it is not turned.
    HealpixWriteForm form{choice.nside, choice.nested, sky->channels(), isIdentity(turn) ? coordsys : std::string()};
    // Settled once for the whole map, from the output grid and the size of the source's pixels.
    const int subcells = SubcellsPerSide(grid, sky->pixelSide());
    const int64_t pixels = grid.pixels();
    const int64_t pieces = (pixels + kHealpixPiecePixels - 1) / kHealpixPiecePixels;
    const unsigned threads = coreCount();
    // Progress in pieces, counted in groups where there are too many for the reporter.
    const int64_t per = std::max<int64_t>(1, pieces / 100000);
    PercentReporter percent(projection.progress, int32_t(std::min<int64_t>(pieces / per, 100000)));
    percent.done(0);
    int64_t piece = 0;
    file.write([&](FileSink& sink) {
        writeHealpixFile(sink, form, kHealpixPiecePixels, [&](int64_t first, int64_t count, float* values) {
            // A piece of 2500 pixels makes 3 slices, the last of 452.
            constexpr int64_t kSlice = 1024;
            const int64_t slices = (count + kSlice - 1) / kSlice;
            parallelFor(slices, threads, [&](int64_t slice, unsigned) {
                const int64_t from = first + slice * kSlice, n = std::min(kSlice, first + count - from);
                SkyPixelMeans(*sky, turn, grid, subcells, from, n, values + size_t(from - first) * size_t(form.channels));
            });
            // Counted after parallelFor and outside its threads, so a plain integer is enough.
            ++piece;
            percent.done(int32_t(std::min<int64_t>(piece / per, 100000)));
        });
    });
}

Picture HealpixPictureToShow(const std::string& fileName)
{
    const std::unique_ptr<HealpixReader> reader = HealpixReader::open(fileName);
    const int32_t width = HealpixTextureWidth(reader->header().nside), rows = width / 2;
    // Checked from the header alone, before the map's values are read into memory.
    checkPixelLimit(uint64_t(width), uint64_t(rows));
    const HealpixPixels map = reader->read();
    const int n = map.header.channels;
    const size_t values = size_t(map.header.pixels()) * size_t(n);
    // The bounds start reversed. A map without a finite value leaves them so, and the scale
    // becomes 0, as it does for a constant map; both show black.
    float least = std::numeric_limits<float>::infinity(), greatest = -least;
    // NaN and infinities are left out, as they would spoil the scale. One range serves all
    // channels, so their proportions hold.
    for (size_t i = 0; i < values; ++i)
        if (std::isfinite(map.values()[i])) {
            least = std::min(least, map.values()[i]);
            greatest = std::max(greatest, map.values()[i]);
        }
    // Values from -1 to 3 give a scale of 63.75, so 1 becomes 127.5 and rounds to 128.
    const float scale = greatest > least ? 255.0f / (greatest - least) : 0.0f;
    Bitmap shown = Bitmap::filled(width, rows, 24, kBlack);
    const HealpixSampler sky(viewOf(map));
    const SkyTurn unturned(MappingSetup::from(mappingGeometry(width), projectionAngleInputs(width, 90, 0, 0)));
    parallelFor((rows + 15) / 16, coreCount(), [&](int64_t band, unsigned) {
        const int32_t y0 = int32_t(band) * 16, y1 = std::min(rows, y0 + 16);
        // Holds up to 16 rows and belongs to one band, as several bands are made at once.
        std::vector<float> row(size_t(width) * size_t(n) * size_t(y1 - y0));
        SkyRows(sky, unturned, FilterKind::Nearest, {width, rows}, y0, y1, row.data(), size_t(width) * size_t(n));
        for (int32_t y = y0; y < y1; ++y) {
            const float* from = row.data() + size_t(y - y0) * size_t(width) * size_t(n);
            uint8_t* to = shown.row(y);
            for (int32_t x = 0; x < width; ++x) {
                // Values that are not finite show black. The clamp keeps float rounding from
                // passing 255 before the value is narrowed to a byte.
                auto level = [&](float v) {
                    return std::isfinite(v) ? uint8_t(std::lround(std::clamp((v - least) * scale, 0.0f, 255.0f)))
                                            : uint8_t(0);
                };
                const float* v = from + size_t(x) * size_t(n);
                // A 24-bit row is blue, green, red.
                to[3 * x] = level(v[n == 3 ? 2 : 0]);
                // With one channel all three bytes take v[0], which shows as grey.
                to[3 * x + 1] = level(v[n == 3 ? 1 : 0]);
                to[3 * x + 2] = level(v[0]);
            }
        }
    });
    Picture picture;
    picture.setBitmap(std::move(shown));
    return picture;
}

} // namespace gyrelle::render
