/*
 * Picks a route for a picture by its file name: a HEALPix map is rendered for viewing, a kind the
 * image library knows is read as a raster, and other names go to the platform's loader. Rasters
 * end as 24-bit bitmaps, through a row conversion for unsigned samples or a clamp to 0 … 1 for
 * floating ones. Saving takes two calls: OpenImageFile checks the name and opens the target, then
 * SaveImageFile takes the kind from that same file's name.
 */
#include "render/ImageFile.h"
#include "imagefiles/HealpixFile.h"
#include "render/HealpixRoute.h"

#include "imagefiles/RowConversion.h"
#include "platform/Exceptions.h"
#include "platform/HalfFloat.h"
#include "platform/PictureBudget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace gyrelle::render {

using namespace imagefiles;

bool IsImageFileName(const std::string& fileName) { return fileKindOf(fileName).has_value(); }

Bitmap BitmapOfRaster(const Raster& raster)
{
    if (raster.layout().kind != SampleKind::Unsigned)
        throw EInvalidGraphic("BMP holds no floating-point samples: write the output as TIFF");
    // Bitmap sizes are signed 32-bit, so a larger raster is refused before the casts below could
    // turn it negative.
    if (raster.width() > uint32_t(std::numeric_limits<int32_t>::max())
        || raster.height() > uint32_t(std::numeric_limits<int32_t>::max()))
        throw EOutOfMemory();
    // The target form starts as a copy so that width and height agree; only the layout changes.
    // The palette goes because the target holds direct colours, not indices.
    RasterForm rgb = raster.form();
    rgb.layout = {ColourModel::Rgb, 8, SampleKind::Unsigned};
    rgb.palette.clear();
    const RowConversion conversion(raster.form(), rgb);
    Bitmap b = Bitmap::filled(int32_t(raster.width()), int32_t(raster.height()), 24, kBlack);
    std::vector<uint8_t> line(rgb.rowBytes());
    for (uint32_t y = 0; y < raster.height(); ++y) {
        conversion.convert(raster.row(y), line.data());
        uint8_t* to = b.row(int32_t(y));
        // A 24-bit BMP row is blue, green, red.
        for (size_t x = 0; x < raster.width(); ++x) {
            to[3 * x] = line[3 * x + 2];
            to[3 * x + 1] = line[3 * x + 1];
            to[3 * x + 2] = line[3 * x];
        }
    }
    return b;
}

namespace {

// Floating-point colours (float or half) at 8 bits for a view: 0 … 1 over the levels.
Bitmap floatsToShow(const Raster& raster)
{
    if (raster.width() > uint32_t(std::numeric_limits<int32_t>::max())
        || raster.height() > uint32_t(std::numeric_limits<int32_t>::max()))
        throw EOutOfMemory();
    const int channels = raster.layout().channels();
    const bool grey = raster.layout().model == ColourModel::Grey || raster.layout().model == ColourModel::GreyAlpha;
    Bitmap b = Bitmap::filled(int32_t(raster.width()), int32_t(raster.height()), 24, kBlack);
    // NaN is tested first because clamp would pass it on and lround has no defined result for it.
    // Infinities clamp to 0 or 255, and 0.5 gives 127.5, rounded to 128.
    auto level = [](float v) {
        return std::isnan(v) ? uint8_t(0) : uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    const bool half = raster.layout().kind == SampleKind::Half;
    for (uint32_t y = 0; y < raster.height(); ++y) {
        const uint8_t* from = raster.row(y);
        uint8_t* to = b.row(int32_t(y));
        for (uint32_t x = 0; x < raster.width(); ++x) {
            float v[4] = {};
            if (half) {
                for (int c = 0; c < std::min(channels, 4); ++c) {
                    uint16_t h;
                    // Samples are copied out because the row is plain bytes. With 3 channels,
                    // sample 1 of pixel 2 lies at (2 * 3 + 1) * 2 = byte 14.
                    std::memcpy(&h, from + (size_t(x) * size_t(channels) + size_t(c)) * 2, 2);
                    v[c] = halfToFloat(h);
                }
            } else {
                std::memcpy(v, from + size_t(x) * 4 * size_t(channels), 4 * size_t(std::min(channels, 4)));
            }
            // A 24-bit BMP row is blue, green, red.
            to[3 * x] = level(grey ? v[0] : v[2]);
            to[3 * x + 1] = level(grey ? v[0] : v[1]);
            to[3 * x + 2] = level(v[0]);
        }
    }
    return b;
}

} // namespace

Picture LoadPictureToShow(const std::string& fileName)
{
    // This test must stay ahead of the extension test: a HEALPix map needs its own rendering,
    // whatever its name would otherwise select.
    if (isHealpixFile(fileName))
        return HealpixPictureToShow(fileName);
    if (!IsImageFileName(fileName))
        return LoadImageFile(fileName);
    const Raster raster = readImage(fileName);
    Picture picture;
    // BitmapOfRaster throws on floating samples, so those take the other path.
    picture.setBitmap(raster.layout().kind != SampleKind::Unsigned ? floatsToShow(raster) : BitmapOfRaster(raster));
    return picture;
}

Picture LoadImageFile(const std::string& fileName)
{
    Picture picture;
    if (!IsImageFileName(fileName)) {
        picture.loadFromFile(fileName);
        return picture;
    }
    // A floating-point file fails here with EInvalidGraphic; only LoadPictureToShow displays one.
    picture.setBitmap(BitmapOfRaster(readImage(fileName)));
    return picture;
}

GraphicSize TextureSize(const std::string& fileName)
{
    if (isHealpixFile(fileName)) {
        // The size is that of the equirectangular picture, not of the map: Nside 64 gives 256 x
        // 128.
        const int32_t width = HealpixTextureWidth(HealpixReader::open(fileName)->header().nside);
        return GraphicSize{width, width / 2};
    }
    if (IsImageFileName(fileName)) {
        const RasterForm form = openImage(fileName)->header().form;
        if (form.width > uint32_t(std::numeric_limits<int32_t>::max())
            || form.height > uint32_t(std::numeric_limits<int32_t>::max()))
            throw EOutOfMemory();
        return GraphicSize{int32_t(form.width), int32_t(form.height)};
    }
    if (pictureKindOf(fileName) == "bmp")
        return Bitmap::readSize(fileName);
    // Icons and metafiles: their loader reads no more than a header's worth.
    const Picture picture = LoadImageFile(fileName);
    return GraphicSize{picture.width(), picture.height()};
}

int32_t TextureWidth(const std::string& fileName) { return TextureSize(fileName).width; }

void CheckSavableName(const std::string& fileName)
{
    // Names the loader can read but not save, such as icons and metafiles, are refused too.
    if (pictureKindOf(fileName) != "bmp" && !IsImageFileName(fileName))
        throw EInvalidGraphic(messages::unknownExtension(pictureExtension(fileName)));
}

std::unique_ptr<FileReplacement> OpenImageFile(const std::string& fileName)
{
    // Checking first means a refused extension never gets as far as opening a file.
    CheckSavableName(fileName);
    return std::make_unique<FileReplacement>(fileName);
}

void SaveImageFile(const Picture& picture, FileReplacement& file, const WriteSettings& settings)
{
    const Bitmap& bitmap = picture.bitmap();
    const std::optional<FileKind> kind = fileKindOf(file.fileName());
    // OpenImageFile lets through only BMP and the library's kinds, so a file without a library
    // kind is a BMP here.
    if (!kind) {
        bitmap.save(file);
        return;
    }
    RasterForm form;
    form.width = uint32_t(std::max(bitmap.width(), 0));
    form.height = uint32_t(std::max(bitmap.height(), 0));
    form.layout = {ColourModel::Rgb, 8, SampleKind::Unsigned};
    writeImageFile(file, *kind, form, settings, [&](RowWriter& writer) {
        // A slice of rows at a time, from the bitmap's colours.
        constexpr uint32_t kSlice = 64;
        std::vector<uint8_t> rows(size_t(kSlice) * form.rowBytes());
        // A height of 150 goes out as 64, 64 and 22 rows. The height came from a signed 32-bit
        // value, so y0 + 64 cannot wrap.
        for (uint32_t y0 = 0; y0 < form.height; y0 += kSlice) {
            const uint32_t count = std::min(kSlice, form.height - y0);
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t* to = rows.data() + size_t(i) * form.rowBytes();
                for (int32_t x = 0; x < bitmap.width(); ++x) {
                    const Color c = bitmap.pixel(x, int32_t(y0 + i));
                    to[3 * size_t(x)] = red(c);
                    to[3 * size_t(x) + 1] = green(c);
                    to[3 * size_t(x) + 2] = blue(c);
                }
            }
            writer.writeRows(rows.data(), form.rowBytes(), count);
        }
    });
}

} // namespace gyrelle::render
