// Inputs that cost far more than their size: each is refused at once, or
// bounded, with a message that says what, and nothing is written. The files
// are made here, a few bytes to a few kilobytes each.
#include "CliFixture.h"

#include "imagefiles/ImageWriter.h"
#include "imagefiles/ProgressiveJpeg.h"
#include "imagefiles/RasterBudget.h"
#include "imagefiles/RasterSamples.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sys/resource.h>
#include <zlib.h>

namespace gyrelle::cli::testing {
namespace {

using imagefiles::testing::FormOf;
using imagefiles::testing::PatternRaster;
using Args = std::vector<std::string>;

void writeText(const std::string& name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

std::string big32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return big32(uint32_t(data.size())) + body + big32(uint32_t(crc));
}

// A zlib stream of `count` bytes `byte`, made a megabyte at a time.
std::string deflated(char byte, size_t count)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    const std::string piece(size_t(1) << 20, byte);
    std::string out;
    char buffer[1 << 16];
    for (size_t left = count;;) {
        const size_t now = std::min(left, piece.size());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = uInt(now);
        left -= now;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            status = deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (status == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return out;
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";

// An 8 × 4 RGB picture, all black.
std::string pngHeader() { return kSignature + pngChunk("IHDR", big32(8) + big32(4) + std::string("\x08\x02\0\0\0", 5)); }
std::string pngPixels() { return pngChunk("IDAT", deflated('\0', 4 * 25)) + pngChunk("IEND", ""); }

struct ProcessRun {
    int status;
    std::string err;
    long peakKiB; // the largest child so far, this one included
    double seconds;
};

ProcessRun runCli(const QStringList& args)
{
    const auto start = std::chrono::steady_clock::now();
    QProcess p;
    p.start(QStringLiteral(GYRELLE_CLI_PATH), args);
    EXPECT_TRUE(p.waitForStarted());
    EXPECT_TRUE(p.waitForFinished(60000));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return {p.exitCode(), p.readAllStandardError().toStdString(), usage.ru_maxrss, took.count()};
}

Args projectArgs(const std::string& texture, const Args& extra = {})
{
    Args args = {"project", texture, "--lat", "1", "--lon", "2", "--scroll", "3", "-o", "out.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

class BoundedInput : public CliTest {};

// A chunk is held at the length it declares; a text chunk is inflated to the
// length its stream gives. Neither may cost more than the file does. The
// real executable, to see its memory: before, 2 GB and 10 s for the first.
TEST_F(BoundedInput, PngChunksCostNoMoreThanTheFile)
{
    const std::string bomb = deflated('A', size_t(200) << 20); // 200 MB of text
    const struct {
        const char* name;
        std::string bytes;
        const char* message; // nullptr: read, the text skipped
    } cases[] = {
        {"long-text.png", pngHeader() + big32(0x7FFFFFFF) + "tEXtabc", "PNG file is truncated"},
        {"long-ztxt.png", pngHeader() + big32(0x7FFFFFFF) + "zTXtabc", "PNG file is truncated"},
        {"long-itxt.png", pngHeader() + big32(0x40000000) + "iTXtabc", "PNG file is truncated"},
        {"long-private.png", pngHeader() + big32(0x7FFFFFFF) + "prVtabc", "PNG file is truncated"},
        // Where the pixels are inflated in one call, from the chunks' declared lengths.
        {"long-idat.png", pngHeader() + big32(0x7FFFFFFF) + "IDATabc", "PNG file is truncated"},
        {"ztxt-bomb.png", pngHeader() + pngChunk("zTXt", std::string("Comment\0\0", 9) + bomb) + pngPixels(),
         nullptr},
        {"itxt-bomb.png", pngHeader() + pngChunk("iTXt", std::string("Comment\0\1\0\0\0", 12) + bomb) + pngPixels(),
         nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_LT(c.bytes.size(), size_t(300) << 10) << c.name;
        writeText(c.name, c.bytes);
        const ProcessRun r = runCli({"project", c.name, "--lat", "1", "--lon", "2", "--scroll", "3", "-o",
                                     pathOf("out.png")});
        if (c.message) {
            EXPECT_EQ(r.status, 1) << c.name;
            EXPECT_EQ(r.err, std::string("gyrelle-cli: ") + c.message + "\n") << c.name;
            EXPECT_FALSE(FileExists("out.png")) << c.name;
        } else {
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
            QFile::remove(pathOf("out.png"));
        }
        EXPECT_LT(r.peakKiB, 100 * 1024) << c.name;
        EXPECT_LT(r.seconds, 5) << c.name;
    }
}

// Every scan of a progressive JPEG is a pass over the whole picture, and a
// file may repeat one without end: past the cap, the file is refused.
TEST_F(BoundedInput, AJpegOfMoreScansThanTheCapIsRefused)
{
    const std::vector<uint8_t> twenty = gyrelle::testing::ProgressiveGreyJpeg(19); // and the DC scan
    writeText("scans.jpg", std::string(twenty.begin(), twenty.end()));
    ASSERT_EQ(RunCliWith(projectArgs("scans.jpg")).status, 0); // under the default cap: a good file
    ASSERT_TRUE(QFile::remove(pathOf("out.png")));

    const int before = imagefiles::maxJpegScans();
    imagefiles::setMaxJpegScans(10);
    const CliResult r = RunCliWith(projectArgs("scans.jpg"));
    imagefiles::setMaxJpegScans(before);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gyrelle-cli: JPEG file has more than 10 scans, more than any picture needs\n");
    EXPECT_FALSE(FileExists("out.png"));
}

// The pixel limit holds for the output as for the texture: a texture of a
// million pixels asks for 5 × 10^11 of them by default, and a size typed may
// ask for more than the memory check sees.
TEST_F(BoundedInput, AnOutputBeyondThePixelLimitIsRefusedBeforeAnythingIsWritten)
{
    imagefiles::writeImageFile("line.png", PatternRaster(FormOf(1000000, 1, imagefiles::ColourModel::Grey, 8)));
    imagefiles::writeImageFile("sky.png", PatternRaster(FormOf(64, 32, imagefiles::ColourModel::Rgb, 8)));
    const struct {
        Args args;
        const char* size;
    } cases[] = {
        {projectArgs("line.png", {"--filter", "bilinear"}), "1000000 × 500000"},
        {projectArgs("line.png"), "1000000 × 500000"},
        {projectArgs("sky.png", {"--size", "1x2147483647"}), "1 × 2147483647"},
        {projectArgs("sky.png", {"--size", "1x2147483647", "--filter", "area"}), "1 × 2147483647"},
        {projectArgs("sky.png", {"--width", "65536", "--max-pixels", "1000"}), "65536 × 32768"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCliWith(c.args);
        EXPECT_EQ(r.status, 1) << c.size;
        const std::string limit = c.args.back() == "1000" ? "1000" : "1073741824";
        EXPECT_EQ(r.err, "gyrelle-cli: output of " + std::string(c.size) + " pixels, more than the limit of " + limit
                             + " pixels; --max-pixels N raises the limit (0 for none)\n");
        EXPECT_FALSE(FileExists("out.png"));
    }
}

// The exact mapping divides by a quarter of the width: under 4 pixels every
// pixel fails, and the command line says why and what to do. A BMP keeps the
// window's message (tests/commands/ProjectionCases.h).
TEST_F(BoundedInput, ATextureTooNarrowForTheExactMappingIsNamed)
{
    for (const uint32_t width : {2u, 3u}) {
        imagefiles::writeImageFile("narrow.png", PatternRaster(FormOf(width, 2, imagefiles::ColourModel::Rgb, 8)));
        const CliResult exact = RunCliWith(projectArgs("narrow.png"));
        EXPECT_EQ(exact.status, 1) << width;
        EXPECT_EQ(exact.err,
                  "gyrelle-cli: a texture must be at least 4 pixels wide for the exact mapping; use a filter\n");
        EXPECT_FALSE(FileExists("out.png"));
        const CliResult filtered = RunCliWith(projectArgs("narrow.png", {"--filter", "bilinear"}));
        EXPECT_EQ(filtered.status, 0) << width << ": " << filtered.err;
        ASSERT_TRUE(QFile::remove(pathOf("out.png")));
    }
}

// JSON is Unicode text; an objects file may hold any bytes in a name.
TEST_F(BoundedInput, SolveJsonStaysValidForNamesThatAreNotUtf8)
{
    writeText("odd.txt", "caf\xc3\xa9\xff 2964 1384 1085 1810\n"
                         "\xc0\xaf\xed\xa0\x80M31 669 1269 1926 554\n");
    const CliResult r = RunCliWith({"solve", "--width", "4096", "--objects", "odd.txt", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\": \"caf\xc3\xa9\\ufffd\""), std::string::npos) << r.out;
    // An overlong "/" and a lone surrogate: a byte each.
    EXPECT_NE(r.out.find("\"name\": \"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffdM31\""), std::string::npos) << r.out;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(document.isObject());
}

// A line is read whole before it is looked at: without newlines, as from
// /dev/zero, it would grow until memory runs out.
TEST_F(BoundedInput, OverlongLinesAreRefusedNamingTheLine)
{
    writeText("stars.txt", "Vega 1 2 3 4\n" + std::string(70000, ' ') + "Deneb 1 2 3 4\n");
    const struct {
        Args args;
        std::string input;
        std::string message;
        std::string out;
    } cases[] = {
        {{"solve", "--width", "64", "--objects", "stars.txt"}, "", "stars.txt line 2 is longer than 65536 bytes", ""},
        {{"solve", "--width", "64", "--objects", "/dev/zero"}, "", "/dev/zero line 1 is longer than 65536 bytes", ""},
        {{"map", "--width", "64", "--lat", "0", "--lon", "0", "--scroll", "0"},
         "1 1\n" + std::string(65537, '1') + "\n2 2\n", "standard input line 2 is longer than 65536 bytes",
         "1 1 31 15\n"},
        {{"map", "--width", "64", "--lat", "0", "--lon", "0", "--scroll", "0"}, "1 1\n2 2\n" + std::string(200000, '1'),
         "standard input line 3 is longer than 65536 bytes", "1 1 31 15\n2 2 31 14\n"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCliWith(c.args, c.input);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, "gyrelle-cli: " + c.message + "\n");
        EXPECT_EQ(r.out, c.out) << c.message;
    }
    // A line of 65536 bytes is still a line.
    const CliResult longest = RunCliWith({"map", "--width", "64", "--lat", "0", "--lon", "0", "--scroll", "0"},
                                         "1 1" + std::string(65533, ' ') + "\n");
    EXPECT_EQ(longest.status, 0) << longest.err;
    EXPECT_EQ(longest.out, "1 1 31 15\n");
}

} // namespace
} // namespace gyrelle::cli::testing
