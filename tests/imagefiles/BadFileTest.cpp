// Files that are cut, damaged, of another kind, or in a form this program
// does not take: each says so in its own words, and nothing is decoded into
// a picture that is then passed off as read.
#include "LibraryFixtures.h"
#include "RasterSamples.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "imagefiles/RasterBudget.h"
#include "platform/Exceptions.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

namespace gyrelle::imagefiles::testing {
namespace {

// The message of opening and reading `bytes` as `kind`, or "" when it reads.
std::string ReadFailure(const std::vector<uint8_t>& bytes, FileKind kind)
{
    // Opening and reading share one try, so a refusal from the header and a failure among the
    // pixels both come back as a message. An exception from outside the platform's own family is
    // not caught here and fails the test that called.
    try {
        openImage(memorySource(bytes.data(), bytes.size()), kind)->read();
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

// Goes through a real file: the writer is given only the path, so the extension in `name` settles
// the kind. The folder lives as long as the call, and the bytes returned are a copy.
std::vector<uint8_t> Bytes(const Raster& raster, const std::string& name, const WriteSettings& s = {})
{
    gyrelle::test::TempFolder folder;
    writeImageFile(folder / name, raster, s);
    return folder.read(name);
}

struct Cut {
    const char* file;
    FileKind kind;
    std::vector<uint8_t> bytes;
};

TEST(BadFile, CutAnywhereIsTruncatedOrDamagedNeverAPicture)
{
    const Raster sky = PatternRaster(FormOf(64, 32, ColourModel::Rgb, 8));
    WriteSettings tiffNone;
    // With no compression there is no decoder to run dry, so a cut shows only as bytes that are
    // not there. Both uncompressed forms are in the table for that reason.
    tiffNone.tiffCompression = TiffCompression::None;
    WriteSettings exrTiled;
    exrTiled.exrCompression = ExrCompression::None;
    exrTiled.exrTiled = true;
    const Cut files[] = {
        {"png", FileKind::Png, Bytes(sky, "a.png")},
        {"jpeg", FileKind::Jpeg, Bytes(sky, "a.jpg")},
        {"tiff deflate", FileKind::Tiff, Bytes(sky, "a.tif")},
        {"tiff none", FileKind::Tiff, Bytes(sky, "b.tif", tiffNone)},
        {"exr zip", FileKind::Exr, Bytes(sky, "a.exr")},
        {"exr none, tiled", FileKind::Exr, Bytes(sky, "b.exr", exrTiled)},
    };
    for (const Cut& c : files) {
        // The uncut file has to read first; otherwise the failures below would say nothing about
        // the cut.
        ASSERT_EQ(ReadFailure(c.bytes, c.kind), "") << c.file;
        const std::string truncated = std::string(fileKindName(c.kind)) + " file is truncated";
        const std::string damaged = std::string(fileKindName(c.kind)) + " file is damaged";
        // Every length from the signature on to one byte short.
        for (size_t length = 4; length < c.bytes.size(); length += std::max<size_t>(1, c.bytes.size() / 97)) {
            // The step is a ninety-seventh of the file and at least one byte, which keeps the
            // number of reads near a hundred whatever the size. A file of 1000 bytes is cut at 4,
            // 14, 24 and so on up to 994.
            const std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + long(length));
            const std::string message = ReadFailure(cut, c.kind);
            // "truncated" must be the whole message, while "damaged" may be followed by a reason
            // in brackets, so only its start is compared. An empty message, meaning that a picture
            // was read, matches neither.
            EXPECT_TRUE(message == truncated || message.rfind(damaged, 0) == 0)
                << c.file << " cut at " << length << ": \"" << message << "\"";
        }
        // Cut inside the pixels: truncated, in so many words.
        const std::vector<uint8_t> half(c.bytes.begin(), c.bytes.begin() + long(c.bytes.size() / 2));
        // (A TIFF's directory is at its end: cut off, it reads as truncated too.)
        EXPECT_EQ(ReadFailure(half, c.kind), truncated) << c.file;
    }
}

TEST(BadFile, DamagedDataAndOtherKinds)
{
    const Raster sky = PatternRaster(FormOf(64, 32, ColourModel::Rgb, 8));
    std::vector<uint8_t> png = Bytes(sky, "a.png");
    // XOR with a value other than zero changes the byte whatever it was, and the length stays the
    // same. The file is therefore whole, and the checksum of the chunk around that byte is what
    // gives it away.
    png[png.size() / 2] ^= 0x55;
    EXPECT_EQ(ReadFailure(png, FileKind::Png), "PNG file is damaged (a checksum does not match)");

    // Twelve bytes are enough to hold the signature of any of the four kinds, so this text is
    // refused for what it says and not for being short.
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
    EXPECT_EQ(ReadFailure(text, FileKind::Png), "the file is not a PNG file");
    EXPECT_EQ(ReadFailure(text, FileKind::Jpeg), "the file is not a JPEG file");
    EXPECT_EQ(ReadFailure(text, FileKind::Tiff), "the file is not a TIFF file");
    EXPECT_EQ(ReadFailure(text, FileKind::Exr), "the file is not an EXR file");
    // No bytes at all counts as another kind of file, not as a truncated one.
    EXPECT_EQ(ReadFailure({}, FileKind::Png), "the file is not a PNG file");
    // A PNG named .tif, a TIFF named .jpg.
    EXPECT_EQ(ReadFailure(Bytes(sky, "x.png"), FileKind::Tiff), "the file is not a TIFF file");
    EXPECT_EQ(ReadFailure(Bytes(sky, "x.tif"), FileKind::Jpeg), "the file is not a JPEG file");

    // A TIFF header whose directory lies past the end.
    const std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0};
    // "II" means little-endian, so F0 FF 00 00 is offset 65520 in a file of 8 bytes. The signature
    // is sound, hence truncated and not "not a TIFF file".
    EXPECT_EQ(ReadFailure(tiff, FileKind::Tiff), "TIFF file is truncated");
}

// An 8-bit RGB PNG whose zlib stream holds `filtered` (each row's filter
// byte, then its bytes), every chunk and checksum sound.
std::vector<uint8_t> PngOfFilteredRows(uint32_t width, uint32_t height, const std::vector<uint8_t>& filtered)
{
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // PNG stores its numbers with the highest byte first, whatever the machine's own order.
    auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(uint8_t(v >> shift));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put32(uint32_t(data.size()));
        // Taken after the length is written, because a chunk's CRC covers its type and data but
        // not its length.
        const size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        put32(uint32_t(crc32(0L, file.data() + start, uInt(file.size() - start))));
    };
    std::vector<uint8_t> header;
    for (const uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(uint8_t(v >> shift));
    // Bit depth 8, colour type 2 (RGB), then compression, filter method and interlacing all 0.
    // With width and height this makes the 13 bytes an IHDR must have.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    // compressBound gives the worst case, and compress2 then sets `size` to what it used. Without
    // the resize below, the IDAT would carry leftover zero bytes after the end of the stream.
    uLongf size = compressBound(uLong(filtered.size()));
    std::vector<uint8_t> stream(size);
    compress2(stream.data(), &size, filtered.data(), uLong(filtered.size()), 6);
    stream.resize(size);
    chunk("IDAT", stream);
    chunk("IEND", {});
    return file;
}

// Pixel data that every checksum vouches for but that is wrong in itself:
// damaged, never a picture.
TEST(BadFile, WrongPixelDataUnderSoundChecksums)
{
    const uint32_t width = 5, height = 6;
    // One filter byte and three bytes per pixel: 16 bytes a row, 96 for the six rows.
    const size_t line = 1 + 3 * width;
    std::vector<uint8_t> rows(height * line, 0x5A);
    for (uint32_t y = 0; y < height; ++y)
        rows[y * line] = uint8_t(y % 5); // every filter type
    // The unspoilt rows must read, which shows that the hand-made chunks are sound and that each
    // failure below comes from the one thing changed.
    ASSERT_EQ(ReadFailure(PngOfFilteredRows(width, height, rows), FileKind::Png), "");

    std::vector<uint8_t> badFilter = rows;
    // PNG defines filter types 0 to 4, so 5 in the fourth row is the first value without a
    // meaning.
    badFilter[3 * line] = 5;
    // The IHDR still promises 96 bytes, but these streams inflate without error to 95 and 80. Only
    // a comparison with the size the header calls for can tell.
    const std::vector<uint8_t> short1(rows.begin(), rows.end() - 1);
    const std::vector<uint8_t> shortRow(rows.begin(), rows.end() - long(line));
    for (const auto& [name, filtered] : {std::pair{"filter type 5", badFilter}, std::pair{"a byte short", short1},
                                         std::pair{"a row short", shortRow}})
        EXPECT_EQ(ReadFailure(PngOfFilteredRows(width, height, filtered), FileKind::Png).rfind("PNG file is damaged", 0),
                  0u)
            << name;
}

// One TIFF that must be refused at opening: `name` serves as file name and label, `tags` sets its
// fields through libtiff, and `message` is compared in full.
struct Refusal {
    const char* name;
    std::function<void(TIFF*)> tags;
    std::string message;
};

TEST(BadFile, TiffLayoutsRefusedByName)
{
    gyrelle::test::TempFolder folder;
    auto base = [](uint16_t spp, uint16_t bits, uint16_t format, uint16_t photometric) {
        // The setter runs only when the file is written, long after base() has returned, so it
        // must hold the four numbers by value.
        return [=](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
        };
    };
    const Refusal refusals[] = {
        {"cmyk", base(4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED), "TIFF: unsupported colour space CMYK"},
        {"half float", base(1, 16, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK),
         "TIFF: unsupported sample format 3 × 16 bits (floating point)"},
        {"signed palette",
         [=](TIFF* tif) {
             base(1, 8, SAMPLEFORMAT_INT, PHOTOMETRIC_PALETTE)(tif);
             // An 8-bit index needs 256 entries per channel, and libtiff reads that many from each
             // of the three pointers. Sharing one map among them makes every colour a grey.
             std::vector<uint16_t> map(256, 0x8000);
             TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
         },
         "TIFF: unsupported palette of signed integer indices"},
        {"int64", base(1, 64, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK),
         "TIFF: unsupported sample format 2 × 64 bits (signed integer)"},
        {"complex", base(1, 64, SAMPLEFORMAT_COMPLEXIEEEFP, PHOTOMETRIC_MINISBLACK),
         "TIFF: unsupported sample format 6 × 64 bits (complex floating point)"},
        {"five samples", base(5, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB), "TIFF: unsupported layout of 5 samples per pixel"},
        {"lab", base(3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_CIELAB), "TIFF: unsupported colour space CIE L*a*b*"},
        {"ycbcr 16-bit", base(3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_YCBCR),
         "TIFF: unsupported colour space YCbCr of 3 × 16-bit samples"},
    };
    // The pixels are zeros throughout, since the refusal has to come from the tags: openImage
    // alone must throw, without a call to read(). Two rows per strip in a picture two rows high
    // make strip 0 the whole of it.
    for (const Refusal& r : refusals) {
        const std::string name = folder / (std::string(r.name) + ".tif");
        ASSERT_TRUE(WriteTiffWithLibtiff(name, "w", r.tags, [](TIFF* tif) {
            std::vector<uint8_t> zeros(size_t(TIFFStripSize(tif)), 0);
            const tmsize_t n = TIFFWriteEncodedStrip(tif, 0, zeros.data(), tmsize_t(zeros.size()));
            return n >= 0;
        })) << r.name;
        try {
            openImage(name);
            ADD_FAILURE() << r.name << " was taken";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.message(), r.message) << r.name;
        }
    }
}

TEST(BadFile, CmykJpegRefusedByName)
{
    gyrelle::test::TempFolder folder;
    const std::string name = folder / "cmyk.jpg";
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults, among them the colour space stored in the file, are derived from
    // in_color_space, so that field must be set before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Eight pixels of four components each: 32 bytes a row.
    std::vector<uint8_t> row(32, 100);
    for (int y = 0; y < 8; ++y) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing still writes through `f`, so the file may be closed only after it.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    try {
        openImage(name);
        ADD_FAILURE() << "CMYK was taken";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.message(), "JPEG: unsupported colour space CMYK");
    }
}

TEST(BadFile, TheBudgetIsAskedAfterTheHeaderAndBeforeThePixels)
{
    const std::vector<uint8_t> png = Bytes(PatternRaster(FormOf(100, 50, ColourModel::Rgb, 16)), "a.png");
    const std::vector<uint8_t> tiff = Bytes(PatternRaster(FormOf(100, 50, ColourModel::Rgb, 16)), "a.tif");
    // The limit holds for the whole program, so it is put back at the end for the tests that
    // follow. The two files are made before it is lowered.
    const uint64_t before = maxRasterBytes();
    // Three 16-bit samples make 6 bytes a pixel and 30000 for the picture, so this limit is a
    // single byte too low.
    setMaxRasterBytes(100 * 50 * 6 - 1);
    for (const auto& [bytes, kind] : {std::pair{png, FileKind::Png}, std::pair{tiff, FileKind::Tiff}}) {
        const auto reader = openImage(memorySource(bytes.data(), bytes.size()), kind);
        // The header must be available even when the budget will refuse the pixels; only read()
        // may throw.
        EXPECT_EQ(reader->header().form.pixelBytes(), 100u * 50 * 6);
        EXPECT_THROW(reader->read(), EOutOfMemory);
    }
    // A picture of exactly the limit is allowed.
    setMaxRasterBytes(100 * 50 * 6);
    EXPECT_EQ(ReadFailure(png, FileKind::Png), "");
    setMaxRasterBytes(before);
}

TEST(BadFile, APngClaimingGigapixelsIsRefusedFromItsHeader)
{
    // IHDR of 60000 × 30000 RGB, then a few bytes: the header tells the
    // size, the budget refuses it, nothing that large is allocated.
    std::vector<uint8_t> png = Bytes(PatternRaster(FormOf(1, 1, ColourModel::Rgb, 8)), "a.png");
    const uint32_t w = 60000, h = 30000;
    for (int i = 0; i < 4; ++i) {
        // The signature takes 8 bytes, and the chunk's length and type 4 each, so the width starts
        // at byte 16 and the height at 20, highest byte first.
        png[16 + i] = uint8_t(w >> (24 - 8 * i));
        png[20 + i] = uint8_t(h >> (24 - 8 * i));
    }
    // The IHDR's CRC, mended so that only the size is unusual.
    uLong crc = crc32(0L, png.data() + 12, 17);
    // The CRC covers the 17 bytes of type and data from byte 12 on, and is therefore stored at 29.
    for (int i = 0; i < 4; ++i)
        png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    const auto reader = openImage(memorySource(png.data(), png.size()), FileKind::Png);
    EXPECT_EQ(reader->header().form.width, w);
    const uint64_t before = maxRasterBytes();
    // The picture would need 60000 × 30000 × 3 = 5.4 thousand million bytes, about five times this
    // limit of 2^30. Setting the limit here keeps the verdict independent of the one in force
    // before.
    setMaxRasterBytes(uint64_t(1) << 30);
    EXPECT_THROW(reader->read(), EOutOfMemory);
    setMaxRasterBytes(before);
}

} // namespace
} // namespace gyrelle::imagefiles::testing
