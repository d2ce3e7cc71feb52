#include "app/PictureFiles.h"

#include "app/PictureDrawing.h"
#include "render/ImageFile.h"

#include <cstdint>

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
            QStringLiteral("JPEG (*.jpg *.jpeg)"), QStringLiteral("OpenEXR (*.exr)"),
            QStringLiteral("FITS images and HEALPix maps (*.fits *.fit *.fts)"),
            QStringLiteral("All pictures (*.bmp *.png *.tif *.tiff *.jpg *.jpeg *.exr *.fits *.fit *.fts)")};
}

gyrelle::Picture LoadWindowPicture(const QString& fileName)
{
    return render::LoadPictureToShow(QFile::encodeName(fileName).toStdString());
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
