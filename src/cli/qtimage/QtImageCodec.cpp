// gyrelle-cli's PNG, JPEG and TIFF reading and writing through Qt's image I/O,
// built as a module of its own so that the front end links no Qt library.
#include "cli/QtImageCodec.h"

#include "platform/Exceptions.h"
#include "platform/FileBytes.h"
#include "platform/PictureBudget.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace gyrelle::cli {

namespace {

// The libraries behind Qt's image plugins talk on the terminal ("Premature
// end of JPEG file", "TIFFReadDirectory: Warning, …", "libpng error: …"),
// some through Qt's messages, some straight to standard error. The front end
// says what failed in its own words, so while they work their lines go
// nowhere. Nothing of the front end's own is written meanwhile: it draws its
// progress only after the texture is read and before the output is encoded.
class QuietLibraries {
public:
    QuietLibraries() : previous_(qInstallMessageHandler(ignore)), savedError_(::dup(STDERR_FILENO))
    {
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (savedError_ >= 0 && nowhere >= 0)
            ::dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0)
            ::close(nowhere);
    }
    ~QuietLibraries()
    {
        if (savedError_ >= 0) {
            ::dup2(savedError_, STDERR_FILENO);
            ::close(savedError_);
        }
        qInstallMessageHandler(previous_);
    }
    QuietLibraries(const QuietLibraries&) = delete;
    QuietLibraries& operator=(const QuietLibraries&) = delete;

private:
    static void ignore(QtMsgType, const QMessageLogContext&, const QString&) {}
    QtMessageHandler previous_;
    int savedError_;
};

// A file opened as the platform opens files: at once, and only when it is a
// regular file (a FIFO would hold Qt's open until something writes into it).
class RegularFile {
public:
    explicit RegularFile(const std::string& fileName)
    {
        uint64_t size = 0;
        const int fd = openRegularFile(fileName, size);
        if (!file_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw EFOpenError(fileName);
        }
    }
    QFile& device() { return file_; }

private:
    QFile file_;
};

unsigned bitsPerPixel(QImage::Format format)
{
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    return bits > 0 ? unsigned(bits) : 32u;
}

Bitmap bitmapFromImage(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // A conversion that found no memory gives a null image, not an error.
    if (rgb.isNull() && !image.isNull())
        throw EOutOfMemory();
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

// The header's size; a file whose header does not tell is not an image of
// the kind its name says.
QSize headerSize(QImageReader& reader)
{
    // The extension decides, as it does for the window's loader; a file whose
    // content is of another kind is a bad image, not a guess.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw EInvalidGraphic(messages::kBadBitmap);
    return size;
}

Bitmap load(const std::string& fileName, const char* format, uint64_t pixelLimit)
{
    const PixelLimitScope limit(pixelLimit);
    const QuietLibraries quiet;
    RegularFile file(fileName);
    QImageReader reader(&file.device(), format);
    const QSize size = headerSize(reader);
    // What the decode holds at its peak: Qt's image, its 24-bit copy and the
    // bitmap made of that.
    const unsigned decoded = bitsPerPixel(reader.imageFormat());
    checkPictureBudget(uint64_t(size.width()), uint64_t(size.height()), decoded + 24 + 24);
    // Qt's own guard, for a picture that turns out larger than its header
    // said; never 0, which would turn the guard off.
    const uint64_t mebibytes = pictureAllocationLimit(decoded) >> 20;
    reader.setAllocationLimit(int(std::clamp<uint64_t>(mebibytes, 1, INT_MAX)));
    QImage image;
    if (!reader.read(&image))
        throw EInvalidGraphic(messages::kBadBitmap);
    return bitmapFromImage(image);
}

GraphicSize readSize(const std::string& fileName, const char* format)
{
    const QuietLibraries quiet;
    RegularFile file(fileName);
    QImageReader reader(&file.device(), format);
    const QSize size = headerSize(reader);
    return GraphicSize{size.width(), size.height()};
}

// Qt's writers write into a device; this one hands every byte to the sink
// and keeps the sink's failure for after the writer, as an exception must not
// cross the image libraries' C code.
class SinkDevice final : public QIODevice {
public:
    explicit SinkDevice(FileSink& sink) : sink_(sink) { open(QIODevice::WriteOnly); }
    std::exception_ptr failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (failure_)
            return -1;
        try {
            sink_.write(reinterpret_cast<const uint8_t*>(data), size_t(size));
        } catch (...) {
            failure_ = std::current_exception();
            return -1;
        }
        return size;
    }

private:
    FileSink& sink_;
    std::exception_ptr failure_;
};

void encode(const Bitmap& bitmap, const char* format, FileSink& sink)
{
    const QImage image = imageFromBitmap(bitmap);
    const QuietLibraries quiet;
    // TIFF is written out of order (the directory after the strips): it goes
    // to memory first, then to the file in one piece.
    const bool seeks = std::strcmp(format, "tiff") == 0;
    QBuffer buffer;
    SinkDevice device(sink);
    if (seeks)
        buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(seeks ? static_cast<QIODevice*>(&buffer) : &device, format);
    if (std::strcmp(format, "jpeg") == 0)
        writer.setQuality(95);
    const bool written = writer.write(image);
    if (device.failure())
        std::rethrow_exception(device.failure());
    if (!written)
        throw EWriteError();
    if (seeks)
        sink.write(reinterpret_cast<const uint8_t*>(buffer.data().constData()), size_t(buffer.data().size()));
}

const QtImageCodec kCodec{kQtImageCodecVersion, load, readSize, encode};

} // namespace

} // namespace gyrelle::cli

extern "C" __attribute__((visibility("default"))) const gyrelle::cli::QtImageCodec* gyrelle_qtimage_codec()
{
    return &gyrelle::cli::kCodec;
}
