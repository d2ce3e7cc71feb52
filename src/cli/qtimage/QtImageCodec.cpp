// gyrelle-cli's PNG, JPEG and TIFF reading and writing through Qt's image I/O,
// built as a module of its own so that the front end links no Qt library.
#include "cli/QtImageCodec.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cstring>

namespace gyrelle::cli {

namespace {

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

Bitmap load(const std::string& fileName, const char* format)
{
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
    return bitmapFromImage(image);
}

void save(const Bitmap& bitmap, const std::string& fileName, const char* format)
{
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

const QtImageCodec kCodec{kQtImageCodecVersion, load, save};

} // namespace

} // namespace gyrelle::cli

extern "C" __attribute__((visibility("default"))) const gyrelle::cli::QtImageCodec* gyrelle_qtimage_codec()
{
    return &gyrelle::cli::kCodec;
}
