#include "app/PictureFiles.h"

#include "app/PictureDrawing.h"
#include "imagefiles/ImageReader.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "render/ImageFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <QFile>
#include <QFileInfo>

namespace gyrelle::app {

namespace {
// Pictures up to this many pixels are decoded for their preview (a 2048 ×
// 1024 sky reads in a few tens of milliseconds); larger ones show their size.
constexpr int64_t kPreviewPixels = int64_t(2048) * 1024;
} // namespace

QStringList PictureNameFilters()
{
    return {QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("PNG (*.png)"), QStringLiteral("TIFF (*.tif *.tiff)"),
            QStringLiteral("JPEG (*.jpg *.jpeg)"),
            QStringLiteral("All pictures (*.bmp *.png *.tif *.tiff *.jpg *.jpeg)")};
}

namespace {
// Floating-point samples shown at 8 bits: 0 … 1 over the levels, what lies
// beyond clipped, NaN black. Only the window's view is made so; "Project"
// reads the file again and keeps every value.
gyrelle::Bitmap viewOfFloats(const imagefiles::Raster& raster)
{
    using imagefiles::ColourModel;
    const int channels = raster.layout().channels();
    const bool grey = raster.layout().model == ColourModel::Grey || raster.layout().model == ColourModel::GreyAlpha;
    gyrelle::Bitmap b = gyrelle::Bitmap::filled(int32_t(raster.width()), int32_t(raster.height()), 24, kBlack);
    auto level = [](float v) { return std::isnan(v) ? uint8_t(0) : uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (uint32_t y = 0; y < raster.height(); ++y) {
        const uint8_t* from = raster.row(y);
        uint8_t* to = b.row(int32_t(y));
        for (uint32_t x = 0; x < raster.width(); ++x) {
            float v[4] = {};
            std::memcpy(v, from + size_t(x) * 4 * size_t(channels), 4 * size_t(std::min(channels, 4)));
            const uint8_t r = level(v[0]), g = level(grey ? v[0] : v[1]), bl = level(grey ? v[0] : v[2]);
            to[3 * x] = bl; // blue, green, red
            to[3 * x + 1] = g;
            to[3 * x + 2] = r;
        }
    }
    return b;
}
} // namespace

gyrelle::Picture LoadWindowPicture(const QString& fileName)
{
    const std::string name = QFile::encodeName(fileName).toStdString();
    if (render::IsImageFileName(name)) {
        const auto reader = imagefiles::openImage(name);
        const imagefiles::RasterForm& form = reader->header().form;
        if (form.width > uint32_t(INT32_MAX) || form.height > uint32_t(INT32_MAX))
            throw EOutOfMemory();
        const imagefiles::Raster raster = reader->read();
        gyrelle::Picture picture;
        picture.setBitmap(form.layout.kind == imagefiles::SampleKind::Float ? viewOfFloats(raster)
                                                                            : render::BitmapOfRaster(raster));
        return picture;
    }
    return render::LoadImageFile(name);
}

QImage PreviewOf(const QString& fileName, QSize area, QString& sizeText)
{
    sizeText.clear();
    if (!QFileInfo(fileName).isFile())
        return {};
    // A picture that cannot be read simply has no preview.
    try {
        const std::string name = QFile::encodeName(fileName).toStdString();
        const GraphicSize size = render::TextureSize(name);
        if (int64_t(size.width) * size.height > kPreviewPixels) {
            sizeText = QStringLiteral("%1 \u00d7 %2").arg(size.width).arg(size.height);
            return {};
        }
        const gyrelle::Picture picture = LoadWindowPicture(fileName);
        if (!picture.hasBitmap())
            return {};
        return DrawBitmap(picture.bitmap(), area, true);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace gyrelle::app
