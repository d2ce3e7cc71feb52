// Tiny files that declare huge pictures, as decompression bombs do: refused
// from their headers, before anything is allocated or decoded, by the real
// executable in a small fraction of the memory the picture would take.
#include "CliFixture.h"

#include "platform/BmpFixture.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>

#include <sys/resource.h>

namespace gyrelle::cli::testing {
namespace {

using gyrelle::test::BmpRecipe;
using gyrelle::test::runLengthBomb;
using gyrelle::test::buildBmp;

QByteArray bytesOf(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

void put32BigEndian(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(uint8_t(v >> (24 - 8 * i)));
}

uint32_t crc32Of(const char* data, qsizetype size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= uint8_t(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray encoded(const char* format, int quality = -1)
{
    QImage image(8, 8, QImage::Format_RGB888);
    image.fill(qRgb(40, 80, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return bytes;
}

// A run-length BMP that ends at once (end of bitmap): a few dozen bytes.
QByteArray runLengthBmp(int32_t width, int32_t height)
{
    return bytesOf(runLengthBomb(width, height));
}

// A small PNG whose header (IHDR, right after the signature) says otherwise.
QByteArray pngOf(uint32_t width, uint32_t height)
{
    QByteArray png = encoded("PNG");
    put32BigEndian(png, 16, width);
    put32BigEndian(png, 20, height);
    put32BigEndian(png, 29, crc32Of(png.constData() + 12, 17));
    return png;
}

// A small baseline JPEG with its frame header's size changed.
QByteArray jpegOf(uint16_t width, uint16_t height)
{
    QByteArray jpeg = encoded("JPEG", 90);
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0);
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width);
    return jpeg;
}

// A small little-endian TIFF with its width and length tags changed.
QByteArray tiffOf(uint32_t width, uint32_t height)
{
    QByteArray tiff = encoded("TIFF");
    EXPECT_TRUE(tiff.startsWith("II*"));
    const auto u16 = [&](qsizetype at) { return uint32_t(uint8_t(tiff[at])) | uint32_t(uint8_t(tiff[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    const qsizetype ifd = qsizetype(u32(4));
    for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        const qsizetype entry = ifd + 2 + qsizetype(12 * i);
        const uint32_t tag = u16(entry);
        if (tag != 256 && tag != 257)
            continue;
        const uint32_t value = tag == 256 ? width : height;
        const int bytes = u16(entry + 2) == 3 ? 2 : 4; // SHORT or LONG
        for (int k = 0; k < 4; ++k)
            tiff[entry + 8 + k] = char(k < bytes ? uint8_t(value >> (8 * k)) : 0);
    }
    return tiff;
}

struct ProcessRun {
    int status;
    QString err;
    QByteArray out;
    long peakKiB; // the largest child so far, this one included
};

ProcessRun runCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(GYRELLE_CLI_PATH), args);
    EXPECT_TRUE(p.waitForStarted());
    EXPECT_TRUE(p.waitForFinished(30000));
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()), p.readAllStandardOutput(), usage.ru_maxrss};
}

class HostileFiles : public CliTest {};

TEST_F(HostileFiles, TinyFilesDeclaringHugePicturesAreRefusedFromTheirHeaders)
{
    struct Fixture {
        const char* name;
        QByteArray bytes;
        const char* size; // as the refusal states it
    } fixtures[] = {
        {"rle.bmp", runLengthBmp(65536, 32768), "65536 × 32768"},
        {"wide-rle.bmp", runLengthBmp(2147483647, 2), "2147483647 × 2"},
        {"sky.png", pngOf(60000, 30000), "60000 × 30000"},
        {"sky.jpg", jpegOf(65500, 65500), "65500 × 65500"},
        {"sky.tif", tiffOf(60000, 60000), "60000 × 60000"},
    };
    for (const Fixture& f : fixtures) {
        ASSERT_LT(f.bytes.size(), 1024) << f.name;
        writeBytes(f.name, f.bytes);
        const ProcessRun r = runCli({"project", pathOf(f.name), "--lat", "1", "--lon", "2", "--scroll", "3",
                              "-o", pathOf("out.bmp")});
        EXPECT_EQ(r.status, 1) << f.name;
        EXPECT_EQ(r.err, QString("gyrelle-cli: picture of %1 pixels, more than the limit of 1073741824 pixels; "
                                 "--max-pixels N raises the limit (0 for none)\n").arg(QString::fromUtf8(f.size)))
            << f.name;
        EXPECT_LT(r.peakKiB, 100 * 1024) << f.name;
        EXPECT_FALSE(QFile::exists(pathOf("out.bmp"))) << f.name;
    }
}

// With no pixel limit, what cannot fit in memory is still refused before it
// is allocated.
TEST_F(HostileFiles, WithoutALimitWhatCannotFitInMemoryIsRefused)
{
    writeBytes("huge.bmp", runLengthBmp(2147483647, 2147483647));
    writeBytes("huge.png", pngOf(1000000, 1000000)); // the most libpng takes
    for (const auto& [name, size] : {std::pair{"huge.bmp", "2147483647 × 2147483647"},
                                     std::pair{"huge.png", "1000000 × 1000000"}}) {
        const ProcessRun r = runCli({"project", pathOf(name), "--lat", "1", "--lon", "2", "--scroll", "3",
                              "--max-pixels", "0", "-o", pathOf("out.bmp")});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_TRUE(r.err.startsWith(QString("gyrelle-cli: Mémoire insuffisante (a picture of %1 pixels needs ")
                                         .arg(QString::fromUtf8(size)))) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(" of memory is available)\n")) << r.err.toStdString();
        EXPECT_LT(r.peakKiB, 100 * 1024) << name;
    }
}

// A target that cannot be written is known before the texture is decoded:
// here a 2-gigapixel texture, allowed, that would take 2 GB.
TEST_F(HostileFiles, AnUnwritableTargetFailsBeforeTheTextureIsDecoded)
{
    writeBytes("rle.bmp", runLengthBmp(65536, 32768));
    const ProcessRun r = runCli({"project", pathOf("rle.bmp"), "--lat", "1", "--lon", "2", "--scroll", "3",
                                 "--max-pixels", "0", "-o", pathOf("no/such/out.bmp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gyrelle-cli: Impossible de créer le fichier " + pathOf("no/such/out.bmp") + "\n");
    EXPECT_LT(r.peakKiB, 100 * 1024);
}

// "compute" needs only the width, which the header tells: the same files
// serve it whatever they declare, at the cost of their headers.
TEST_F(HostileFiles, ComputeReadsOnlyTheHeader)
{
    struct Fixture {
        const char* name;
        QByteArray bytes;
        const char* width;
    } fixtures[] = {
        {"rle.bmp", runLengthBmp(65536, 32768), "65536"},
        {"sky.png", pngOf(60000, 30000), "60000"},
        {"sky.jpg", jpegOf(65500, 65500), "65500"},
        {"sky.tif", tiffOf(60000, 60000), "60000"},
    };
    const QStringList positions = {"--texture", "2964", "1384", "669", "1269", "--reference", "1085", "1810", "1926", "554"};
    for (const Fixture& f : fixtures) {
        writeBytes(f.name, f.bytes);
        const ProcessRun byFile = runCli(QStringList{"compute", "--texture-file", pathOf(f.name)} + positions);
        const ProcessRun byWidth = runCli(QStringList{"compute", "--width", f.width} + positions);
        EXPECT_EQ(byFile.status, 0) << f.name << ": " << byFile.err.toStdString();
        EXPECT_EQ(byFile.out, byWidth.out) << f.name;
        EXPECT_LT(byFile.peakKiB, 100 * 1024) << f.name;
    }
}

} // namespace
} // namespace gyrelle::cli::testing
