#include "cli/ImageFile.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cstring>

namespace gyrelle::cli {

namespace {

std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The Qt format name for an extension, or nullptr.
const char* qtFormat(const std::string& fileName)
{
    const std::string ext = lowerAscii(pictureExtension(fileName));
    if (ext == "png")
        return "png";
    if (ext == "jpg" || ext == "jpeg")
        return "jpeg";
    if (ext == "tif" || ext == "tiff")
        return "tiff";
    return nullptr;
}

QString qtName(const std::string& fileName)
{
    return QFile::decodeName(QByteArray::fromStdString(fileName));
}

Bitmap bitmapFromImage(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    Bitmap b = Bitmap::filled(rgb.width(), rgb.height(), 24, kBlack);
    for (int32_t y = 0; y < b.height(); ++y) {
        const uchar* from = rgb.constScanLine(y);
        uint8_t* to = b.row(y);
        // A 24-bit BMP row is blue, green, red.
        for (int32_t x = 0; x < b.width(); ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return b;
}

QImage imageFromBitmap(const Bitmap& b)
{
    QImage image(b.width(), b.height(), QImage::Format_RGB888);
    if (image.isNull() && b.width() > 0 && b.height() > 0)
        throw EOutOfMemory();
    for (int32_t y = 0; y < b.height(); ++y) {
        uchar* to = image.scanLine(y);
        for (int32_t x = 0; x < b.width(); ++x) {
            const Color c = b.pixel(x, y);
            to[3 * x] = red(c);
            to[3 * x + 1] = green(c);
            to[3 * x + 2] = blue(c);
        }
    }
    return image;
}

} // namespace

bool IsQtImageName(const std::string& fileName)
{
    return qtFormat(fileName) != nullptr;
}

Picture LoadImageFile(const std::string& fileName)
{
    Picture picture;
    const char* format = qtFormat(fileName);
    if (!format) {
        picture.loadFromFile(fileName);
        return picture;
    }
    QFile file(qtName(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(fileName);
    // The extension decides, as it does for the window's loader; a file whose
    // content is of another kind is a bad image, not a guess.
    QImageReader reader(&file, format);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(0);
    QImage image;
    if (!reader.read(&image))
        throw EInvalidGraphic(messages::kBadBitmap);
    picture.setBitmap(bitmapFromImage(image));
    return picture;
}

void CheckSavableName(const std::string& fileName)
{
    const std::string kind = lowerAscii(pictureExtension(fileName));
    if (kind != "bmp" && !qtFormat(fileName))
        throw EInvalidGraphic(messages::unknownExtension(pictureExtension(fileName)));
}

void SaveImageFile(const Picture& picture, const std::string& fileName)
{
    CheckSavableName(fileName);
    const Bitmap& bitmap = picture.bitmap();
    const char* format = qtFormat(fileName);
    if (!format) {
        bitmap.save(fileName);
        return;
    }
    const QImage image = imageFromBitmap(bitmap);
    QSaveFile file(qtName(fileName));
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(fileName);
    QImageWriter writer(&file, format);
    if (std::strcmp(format, "jpeg") == 0)
        writer.setQuality(95);
    if (!writer.write(image)) {
        file.cancelWriting();
        throw EWriteError();
    }
    if (!file.commit())
        throw EWriteError();
}

} // namespace gyrelle::cli
