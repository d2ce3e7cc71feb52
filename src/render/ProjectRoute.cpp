#include "render/ProjectRoute.h"

#include "platform/Exceptions.h"
#include "platform/MappedBitmapFile.h"
#include "platform/PictureBudget.h"
#include "projection/FailingPixels.h"
#include "projection/ProjectionKernel.h"
#include "render/BandSize.h"
#include "render/BmpBands.h"
#include "render/ExactBands.h"
#include "render/FilterableTexture.h"
#include "render/FilteredBands.h"
#include "render/FormRoutes.h"
#include "render/HealpixRoute.h"
#include "render/ImageFile.h"
#include "render/MemoryBudget.h"
#include "render/TemporaryTiles.h"
#include "render/TiledBands.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace gyrelle::render {

using namespace imagefiles;

namespace {

struct RouteRow {
    PictureFamily texture;
    PictureFamily output;
    bool exact;
    Route route;
};

constexpr std::array<RouteRow, 18> kRoutes{{
    {PictureFamily::Bitmap, PictureFamily::Bitmap, true, Route::BitmapExact},
    {PictureFamily::Bitmap, PictureFamily::Raster, true, Route::BitmapExact},
    {PictureFamily::Raster, PictureFamily::Bitmap, true, Route::BitmapExact},
    {PictureFamily::Raster, PictureFamily::Raster, true, Route::RasterExact},
    {PictureFamily::Bitmap, PictureFamily::Bitmap, false, Route::BitmapFiltered},
    {PictureFamily::Bitmap, PictureFamily::Raster, false, Route::BitmapFiltered},
    {PictureFamily::Raster, PictureFamily::Bitmap, false, Route::BitmapFiltered},
    {PictureFamily::Raster, PictureFamily::Raster, false, Route::RasterFiltered},
    {PictureFamily::Healpix, PictureFamily::Bitmap, true, Route::HealpixToSky},
    {PictureFamily::Healpix, PictureFamily::Raster, true, Route::HealpixToSky},
    {PictureFamily::Healpix, PictureFamily::Bitmap, false, Route::HealpixToSky},
    {PictureFamily::Healpix, PictureFamily::Raster, false, Route::HealpixToSky},
    {PictureFamily::Bitmap, PictureFamily::Healpix, true, Route::SkyToHealpix},
    {PictureFamily::Raster, PictureFamily::Healpix, true, Route::SkyToHealpix},
    {PictureFamily::Healpix, PictureFamily::Healpix, true, Route::SkyToHealpix},
    {PictureFamily::Bitmap, PictureFamily::Healpix, false, Route::SkyToHealpix},
    {PictureFamily::Raster, PictureFamily::Healpix, false, Route::SkyToHealpix},
    {PictureFamily::Healpix, PictureFamily::Healpix, false, Route::SkyToHealpix},
}};

int32_t checkedSide(uint64_t pixels)
{
    if (pixels > uint64_t(std::numeric_limits<int32_t>::max()))
        throw EOutOfMemory();
    return int32_t(pixels);
}

// A TIFF output keeps the texture's scheme unless told otherwise (and when
// the scheme can hold the picture); an EXR output an EXR texture's
// compression and tiling.
WriteSettings keepingScheme(WriteSettings settings, const TextureSource& texture, const RasterForm& output)
{
    if (texture.family() != PictureFamily::Raster)
        return settings;
    const ImageHeader& header = texture.header();
    if (header.kind == FileKind::Exr) {
        if (!settings.exrCompression)
            settings.exrCompression = header.exrCompression;
        settings.exrTiled = settings.exrTiled || header.tiled;
        return settings;
    }
    if (header.kind != FileKind::Tiff || settings.tiffCompression)
        return settings;
    const PixelLayout& l = output.layout;
    const bool jpegable = l.bitsPerSample == 8 && l.kind == SampleKind::Unsigned
                          && (l.model == ColourModel::Grey || l.model == ColourModel::Rgb);
    if (header.compression != TiffCompression::Jpeg || jpegable)
        settings.tiffCompression = header.compression;
    settings.bigTiff = header.bigTiff;
    return settings;
}

// A raster output says how its samples are seen as its texture said, as far
// as its kind holds that: the samples are the texture's, in any filter and
// at any size, so its ICC profile or gamma and primaries still describe them.
WriteSettings carryingColour(WriteSettings settings, const TextureSource& texture)
{
    if (texture.family() == PictureFamily::Raster && settings.colour.empty())
        settings.colour = texture.header().colour;
    return settings;
}

// A 24-bit bitmap into a PNG, JPEG or TIFF: the kernel maps bands of rows,
// which go to the writer as they are finished, so the output is never whole
// in memory. Only for setups where no pixel can fail (the kernel's band
// entry point takes no others).
void streamBitmap(const Bitmap& texture, const MappingSetup& setup, FileReplacement& file, FileKind kind,
                  const WriteSettings& settings, const ProgressReport& progress)
{
    RasterForm form;
    form.width = uint32_t(texture.width());
    form.height = uint32_t(texture.height());
    form.layout = {ColourModel::Rgb, 8, SampleKind::Unsigned};
    const int32_t turned = std::min(setup.geometry.height, texture.height());
    writeImageFile(file, kind, form, settings, [&](RowWriter& writer) {
        std::vector<uint8_t> rgb;
        // Rows of a 24-bit bitmap (blue, green, red) to the writer (red, green, blue).
        auto hand = [&](const Bitmap& from, int32_t first, int32_t count) {
            rgb.resize(size_t(count) * form.rowBytes());
            for (int32_t r = 0; r < count; ++r) {
                const uint8_t* in = from.row(first + r);
                uint8_t* out = rgb.data() + size_t(r) * form.rowBytes();
                for (size_t x = 0; x < form.width; ++x) {
                    out[3 * x] = in[3 * x + 2];
                    out[3 * x + 1] = in[3 * x + 1];
                    out[3 * x + 2] = in[3 * x];
                }
            }
            writer.writeRows(rgb.data(), form.rowBytes(), uint32_t(count));
        };
        const int32_t bandRows = int32_t(BandRows(BandWork::BitmapStream, form.rowBytes()));
        Bitmap band = Bitmap::filled(texture.width(), std::min(bandRows, std::max(turned, 1)), 24, kBlack);
        PercentReporter percent(progress, turned);
        percent.done(0);
        if (turned > 0)
            ProjectBands(setup, texture, band, 0, turned, [&](int32_t first, int32_t count, const Bitmap& b) {
                hand(b, 0, count);
                percent.done(std::min(first + count, turned - 1));
            });
        // Rows from H down are the texture's own.
        for (int32_t y = turned; y < texture.height(); y += bandRows)
            hand(texture, y, std::min(bandRows, texture.height() - y));
    });
}

// The window's "Project" on the texture as a bitmap; the output is the
// texture's form, saved as BMP or as the bitmap's colours in another kind.
void bitmapExact(TextureSource& source, FileReplacement& file, const WriteSettings& settings,
                 const Projection& projection)
{
    const std::optional<FileKind> kind = fileKindOf(file.fileName());
    if (!kind && pictureKindOf(source.fileName()) == "bmp") {
        // A BMP into a BMP: the texture's rows are read where they lie in the
        // file's pages, with no copy of them made (MappedBitmapFile.h).
        if (const auto mapped = MappedBitmapFile::open(source.fileName()); mapped && mapped->form().bitCount() == 24) {
            const MappingSetup setup = projection.mappingFor(mapped->form().width());
            if (noPixelCanFail(setup)) {
                StreamBitmapToBmp(mapped->rows(), setup, file, projection.progress, [&] { mapped->checkIntact(); });
                return;
            }
        }
    }
    const Picture texture = source.readPicture();
    const MappingSetup setup = projection.mappingFor(texture.width());
    if (kind && texture.hasBitmap() && texture.bitmap().bitCount() == 24 && noPixelCanFail(setup)) {
        streamBitmap(texture.bitmap(), setup, file, *kind, settings, projection.progress);
        return;
    }
    if (!kind && texture.hasBitmap() && texture.bitmap().bitCount() == 24 && noPixelCanFail(setup)) {
        StreamBitmapToBmp(BitmapRows::of(texture.bitmap()), setup, file, projection.progress);
        return;
    }
    // The output is the texture as the window's output image would be, but
    // for the pixels of rows 0 … H − 1, which are not copied: the command
    // stores every pixel (x, y) with x < W and y < H, one by one in the plain
    // loop, row by row over blocks of columns covering 0 … W − 1 in the
    // parallel one (a target is only skipped outside the bitmap), and W is the
    // bitmap's width, so those rows come out written in full. The bytes after
    // each row's last pixel and the rows from H down are the texture's. When
    // the command fails instead, the exception takes `output` away unsaved.
    // So every byte saved is set. Icons and metafiles have no rows; their
    // copy fails in the command as the window's does.
    Picture output;
    if (texture.hasBitmap())
        output.setBitmap(Bitmap::sameFormKeepingRows(texture.bitmap(), setup.geometry.height));
    else
        output = texture;
    ProjectPixels(setup, texture, output, projection.progress);
    SaveImageFile(output, file, settings);
}

void bitmapFiltered(TextureSource& source, FileReplacement& file, const WriteSettings& settings,
                    const Projection& projection)
{
    const Picture texture = source.readPicture();
    const MappingSetup setup = projection.mappingFor(texture.width());
    Picture output;
    output.setBitmap(ProjectFilteredBitmap(setup, texture, projection.filter,
                                           projection.size.value_or(DefaultOutputSize(texture.width())),
                                           projection.progress));
    SaveImageFile(output, file, settings);
}

// The output's form: exact, the texture's own, every row of it (rows from H
// down are the texture's); filtered, the form it is blended in at the
// output's size.
RasterForm madeForm(const TextureSource& texture, Route route, const Projection& projection, OutputSize size)
{
    if (route == Route::RasterExact)
        return texture.header().form;
    RasterForm form =
        projection.filter == FilterKind::Nearest ? texture.header().form : FilterableForm(texture.header().form);
    form.width = uint32_t(size.width);
    form.height = uint32_t(size.height);
    return form;
}

// A raster texture beyond the memory budget: its tiles read on demand, from
// the file itself when it is tiled, else from a temporary tiled copy made
// first. The smallest budget that works is known before anything is read.
void projectInTiles(TextureSource& texture, FileReplacement& file, FileKind kind, const RasterForm& outputForm,
                    const WriteSettings& settings, Route route, const Projection& projection, OutputSize size,
                    uint64_t budget)
{
    ImageReader& reader = texture.reader();
    const bool exact = route == Route::RasterExact;
    const FilterKind filter = exact ? FilterKind::Nearest : projection.filter;
    const RasterForm& form = texture.header().form;
    const RasterForm held = filter == FilterKind::Nearest ? form : FilterableForm(form);
    std::unique_ptr<TileReader> tiles = reader.tiles();
    const uint32_t tileWidth = tiles ? tiles->tileWidth() : TemporaryTiles::kTileSide;
    const uint32_t tileHeight = tiles ? tiles->tileHeight() : TemporaryTiles::kTileSide;
    const int64_t outputWidth = exact ? int64_t(form.width) : size.width;
    const int64_t outputRows = exact ? int64_t(form.height) : size.height;
    const size_t made = size_t(outputWidth) * size_t(held.layout.bytesPerPixel());
    writeImageFile(file, kind, outputForm, settings, [&](RowWriter& writer) {
        // Refused before the copy and before any tile is read.
        const uint64_t smallest = SmallestTiledBudget(MakeTiledGeometry(held, tileWidth, tileHeight, outputWidth,
                                                                        outputRows, made, outputForm.rowBytes(),
                                                                        writer.rowMultiple(), writer.workingBytes(),
                                                                        exact, filter));
        if (budget < smallest)
            throw EBudgetTooSmall(budget, smallest);
        std::unique_ptr<TemporaryTiles> copy;
        if (!tiles)
            copy = std::make_unique<TemporaryTiles>(reader,
                                                    TemporaryFolderFor(file.fileName(), projection.temporaryFolder));
        TileReader& source = tiles ? *tiles : *copy;
        const MappingSetup setup = projection.mappingFor(checkedSide(form.width));
        bool allFinite = true;
        if (filter != FilterKind::Nearest && form.layout.kind != SampleKind::Unsigned)
            allFinite = copy ? copy->allFinite() : TilesHoldOnlyFiniteSamples(source);
        if (exact)
            ProjectTiledExactBands(setup, source, budget, outputForm, writer, projection.progress);
        else
            ProjectTiledFilteredBands(setup, source, allFinite, filter, size, budget, outputForm, writer,
                                      projection.progress);
    });
}

} // namespace

PictureFamily familyOf(const std::string& fileName)
{
    return IsImageFileName(fileName) ? PictureFamily::Raster : PictureFamily::Bitmap;
}

const char* routeName(Route route)
{
    switch (route) {
    case Route::BitmapExact: return "bitmap, exact";
    case Route::BitmapFiltered: return "bitmap, filtered";
    case Route::RasterExact: return "raster, exact";
    case Route::RasterFiltered: return "raster, filtered";
    case Route::CubeFaces: return "cube faces";
    case Route::DomeFrame: return "dome frame";
    case Route::CubeTexture: return "cube map texture";
    case Route::HealpixToSky: return "HEALPix to sky";
    case Route::SkyToHealpix: return "sky to HEALPix";
    }
    return "?";
}

Route chooseRoute(PictureFamily texture, PictureFamily output, bool exact)
{
    for (const RouteRow& row : kRoutes)
        if (row.texture == texture && row.output == output && row.exact == exact)
            return row.route;
    throw Exception("no route");
}

TextureSource TextureSource::open(const std::string& fileName)
{
    TextureSource source;
    source.fileName_ = fileName;
    source.family_ = isHealpixFile(fileName) ? PictureFamily::Healpix : familyOf(fileName);
    if (source.family_ == PictureFamily::Healpix) {
        source.healpix_ = HealpixReader::open(fileName);
        source.width_ = HealpixTextureWidth(source.healpix_->header().nside);
        source.height_ = source.width_ / 2;
    } else if (source.family_ == PictureFamily::Raster) {
        source.reader_ = openImage(fileName);
        const RasterForm& form = source.reader_->header().form;
        source.width_ = checkedSide(form.width);
        source.height_ = checkedSide(form.height);
    } else {
        const GraphicSize size = TextureSize(fileName);
        source.width_ = size.width;
        source.height_ = size.height;
    }
    return source;
}

const ImageHeader& TextureSource::header() const
{
    if (!reader_)
        throw Exception("a bitmap has no raster header");
    return reader_->header();
}

Raster TextureSource::readRaster()
{
    if (!reader_)
        throw Exception("a bitmap has no raster pixels");
    return reader_->read();
}

ImageReader& TextureSource::reader()
{
    if (!reader_)
        throw Exception("a bitmap has no raster reader");
    return *reader_;
}

HealpixReader& TextureSource::healpix()
{
    if (!healpix_)
        throw Exception("a picture has no HEALPix map");
    return *healpix_;
}

Picture TextureSource::readPicture()
{
    if (!reader_)
        return LoadImageFile(fileName_);
    Picture picture;
    picture.setBitmap(BitmapOfRaster(readRaster()));
    return picture;
}

Route routeOf(const TextureSource& texture, const OutputTarget& target, const Projection& projection)
{
    if (projection.cube)
        return Route::CubeFaces;
    if (projection.dome)
        return Route::DomeFrame;
    const OutputSize size = projection.size.value_or(DefaultOutputSize(texture.width()));
    return chooseRoute(texture.family(), projection.healpix ? PictureFamily::Healpix : familyOf(target.fileName),
                       IsExactProjection(projection.filter, size, texture.width()));
}

std::vector<std::string> OutputFileNames(const OutputTarget& target, const Projection& projection)
{
    if (projection.cube)
        return CubeFileNames(target.fileName, *projection.cube);
    return {target.fileName};
}

Route project(TextureSource& texture, const OutputTarget& target, const Projection& projection)
{
    const Route route = routeOf(texture, target, projection);
    if (route == Route::CubeFaces || route == Route::DomeFrame) {
        // The settings as the other routes give them, for each file's own form.
        ProjectForm(texture, target, projection, [&](const RasterForm& form) {
            return keepingScheme(carryingColour(target.settings, texture), texture, form);
        });
        return route;
    }
    checkPixelLimit(uint64_t(texture.width()), uint64_t(texture.height()));
    const OutputSize size = projection.size.value_or(DefaultOutputSize(texture.width()));
    checkOutputPixelLimit(uint64_t(size.width), uint64_t(size.height));
    switch (route) {
    case Route::HealpixToSky: ProjectHealpixToSky(texture, target, projection); break;
    case Route::SkyToHealpix: ProjectSkyToHealpix(texture, target, projection); break;
    case Route::BitmapExact: {
        const std::unique_ptr<FileReplacement> file = OpenImageFile(target.fileName);
        bitmapExact(texture, *file, target.settings, projection);
        break;
    }
    case Route::BitmapFiltered: {
        const std::unique_ptr<FileReplacement> file = OpenImageFile(target.fileName);
        bitmapFiltered(texture, *file, target.settings, projection);
        break;
    }
    case Route::RasterExact:
    case Route::RasterFiltered: {
        const FileKind kind = *fileKindOf(target.fileName);
        // An output that cannot hold the picture is refused before the work.
        const RasterForm outputForm = writableForm(kind, madeForm(texture, route, projection, size));
        const std::unique_ptr<FileReplacement> file = OpenImageFile(target.fileName);
        const WriteSettings settings =
            keepingScheme(carryingColour(target.settings, texture), texture, outputForm);
        // A texture beyond the budget is read in tiles; one within it whole.
        const bool filterable = route == Route::RasterFiltered && projection.filter != FilterKind::Nearest;
        const RasterForm& textureForm = texture.header().form;
        const bool converted = filterable && !(FilterableForm(textureForm).layout == textureForm.layout);
        const uint64_t budget = projection.memoryBudget.value_or(DefaultMemoryBudget());
        if (WholeTextureCost(textureForm, converted) > budget) {
            projectInTiles(texture, *file, kind, outputForm, settings, route, projection, size, budget);
            break;
        }
        Raster pixels = texture.readRaster();
        if (filterable)
            pixels = FilterableTexture(std::move(pixels));
        const MappingSetup setup = projection.mappingFor(checkedSide(pixels.width()));
        writeImageFile(*file, kind, outputForm, settings,
                       [&](RowWriter& writer) {
                           if (route == Route::RasterExact)
                               ProjectExactBands(setup, pixels, outputForm, writer, projection.progress);
                           else
                               ProjectFilteredBands(setup, pixels, projection.filter, size, outputForm, writer,
                                                    projection.progress);
                       });
        break;
    }
    case Route::CubeFaces:
    case Route::DomeFrame:
    case Route::CubeTexture:
        break;
    }
    return route;
}

Route projectCubeTexture(const std::string& textureName, const CubeTextureInput& cube, const OutputTarget& target,
                         const Projection& projection)
{
    std::vector<TextureSource> faces;
    for (const std::string& name : CubeTextureFileNames(textureName, cube))
        faces.push_back(TextureSource::open(name));
    ProjectCubeTexture(faces, cube, target, projection, [&](const RasterForm& form) {
        return keepingScheme(carryingColour(target.settings, faces[0]), faces[0], form);
    });
    return Route::CubeTexture;
}

} // namespace gyrelle::render
