// A file's colour description (ICC profile; PNG gamma, primaries and sRGB
// intent) is found by each reader in files the libraries made, and each
// writer puts what its kind holds where the libraries look for it.
#include "ColourSamples.h"
#include "LibraryFixtures.h"
#include "RasterSamples.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "platform/TempFolder.h"

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio> // jpeglib.h needs FILE first
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace gyrelle::imagefiles::testing {
namespace {

// ---- the libraries' own view of a file ----

// What libpng reports of a PNG's colour chunks.
struct LibpngColour {
    // Stays false when the file did not open or libpng gave up on it, which would otherwise look
    // the same as a PNG without colour chunks.
    bool read = false;
    // In libpng's fixed point, the value times 100000, so that it can be compared exactly.
    std::optional<png_fixed_point> gamma;
    std::optional<std::vector<png_fixed_point>> chromaticities; // white, red, green, blue
    std::optional<int> srgbIntent;
    std::optional<std::vector<uint8_t>> profile;
    std::string profileName;
};

// Stops after png_read_info, which reads up to the first pixel data, so it reports the chunks that
// stand before the pixels. It leaves the pixels themselves undecoded.
LibpngColour ColourByLibpng(const std::string& name)
{
    LibpngColour out;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 the first time; an error in any libpng call below comes back here with
    // another value. A fresh result is returned then, so that nothing half filled is taken for the
    // file's colour.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return LibpngColour{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_fixed_point g = 0;
    if (png_get_valid(png, info, PNG_INFO_gAMA) && png_get_gAMA_fixed(png, info, &g))
        out.gamma = g;
    png_fixed_point c[8] = {};
    if (png_get_valid(png, info, PNG_INFO_cHRM)
        && png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
        out.chromaticities = std::vector<png_fixed_point>(c, c + 8);
    int intent = 0;
    if (png_get_sRGB(png, info, &intent))
        out.srgbIntent = intent;
    png_charp profileName = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    int method = 0;
    if (png_get_iCCP(png, info, &profileName, &method, &profile, &length)) {
        // The name and the profile belong to `info`, which is freed below, so both are copied out
        // first.
        out.profile = std::vector<uint8_t>(profile, profile + length);
        out.profileName = profileName;
    }
    out.read = true;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

std::optional<std::vector<uint8_t>> ProfileByLibtiff(const std::string& name)
{
    // Keeps libtiff from printing its complaints among the test's output. The handlers are shared
    // by the whole process and are not put back.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(name.c_str(), "r");
    if (!tif)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> out;
    uint32_t size = 0;
    void* data = nullptr;
    // For this tag libtiff hands out a byte count and a pointer into its own memory, valid only
    // until TIFFClose, hence the copy.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data) && data)
        out = std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    TIFFClose(tif);
    return out;
}

// libjpeg's standard error_exit ends the process. This pairs its error manager with a place to
// jump back to, and each cinfo carries it in client_data.
struct JpegJump {
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
};

// An error_exit must not return to libjpeg. client_data has to point at a JpegJump whose setjmp
// was reached in a function that is still running.
void jumpOut(j_common_ptr cinfo) { std::longjmp(static_cast<JpegJump*>(cinfo->client_data)->jump, 1); }

// The profile as libjpeg-turbo reassembles it; nullopt when it finds none.
std::optional<std::vector<uint8_t>> ProfileByLibjpeg(const std::string& name)
{
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return std::nullopt;
    JpegJump j;
    jpeg_decompress_struct cinfo{};
    // The error manager and client_data are set before jpeg_create_decompress, which keeps both,
    // so that a failure inside that call can already jump out.
    cinfo.err = jpeg_std_error(&j.errors);
    j.errors.error_exit = jumpOut;
    cinfo.client_data = &j;
    JOCTET* data = nullptr;
    unsigned int size = 0;
    bool found = false;
    if (!setjmp(j.jump)) {
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, f);
        // Must come before jpeg_read_header: markers nobody asked for are skipped there, and
        // jpeg_read_icc_profile would then find nothing. The limit of 0xFFFF is enough for the
        // longest marker there is.
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&cinfo, TRUE);
        found = jpeg_read_icc_profile(&cinfo, &data, &size);
    }
    // Reached both after success and after a jump, so the decompressor and the file are released
    // in either case.
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    std::optional<std::vector<uint8_t>> out;
    if (found && data)
        out = std::vector<uint8_t>(data, data + size);
    // jpeg_read_icc_profile allocates the profile with malloc and leaves it to the caller. When
    // none was found the pointer is still null, which free accepts.
    std::free(data);
    return out;
}

// ---- files made by the libraries ----

bool PngByLibpng(const std::string& name, const RasterForm& form, bool interlaced,
                 const std::function<void(png_structp, png_infop)>& colour, const Raster& pixels)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // Indexed by the number of the ColourModel, so the order here has to follow that enum's.
    static const int colourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                      PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_PALETTE};
    png_set_IHDR(png, info, form.width, form.height, form.layout.bitsPerSample, colourTypes[int(form.layout.model)],
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Palette entries hold 16 bits a channel and PNG's hold 8. As 255 × 257 = 65535, dividing by
    // 257 maps the full range back: 0x8080, which is 32896, becomes 128.
    for (const PaletteEntry& e : form.palette)
        palette.push_back({png_byte(e.red / 257), png_byte(e.green / 257), png_byte(e.blue / 257)});
    std::vector<png_byte> alphas;
    for (const PaletteEntry& e : form.palette)
        alphas.push_back(png_byte(e.alpha / 257));
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    // Called once the header and palette are set and before png_write_info, which writes out what
    // `info` holds. The colour chunks so land ahead of the pixels.
    colour(png, info);
    png_write_info(png, info);
    // The raster's samples: in the machine's order, narrow ones one per byte.
    if (form.layout.bitsPerSample == 16)
        png_set_swap(png);
    if (form.layout.bitsPerSample < 8)
        png_set_packing(png);
    // png_write_image takes pointers to all the rows at once, because an interlaced picture is
    // gone through in several passes.
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < form.height; ++y)
        rows.push_back(const_cast<png_bytep>(pixels.row(y)));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last buffered bytes are written on closing, so a failure there means the fixture is
    // incomplete.
    return std::fclose(f) == 0;
}

// `pixels` must be 8-bit RGB, since its rows are handed to libjpeg as they are. `markers` adds
// what the test wants to find in the file.
bool JpegByLibjpeg(const std::string& name, const Raster& pixels, const std::function<void(j_compress_ptr)>& markers)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    JpegJump j;
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&j.errors);
    j.errors.error_exit = jumpOut;
    cinfo.client_data = &j;
    bool ok = false;
    if (!setjmp(j.jump)) {
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, f);
        cinfo.image_width = pixels.width();
        cinfo.image_height = pixels.height();
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
        markers(&cinfo);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row[1] = {const_cast<JSAMPLE*>(pixels.row(cinfo.next_scanline))};
            jpeg_write_scanlines(&cinfo, row, 1);
        }
        jpeg_finish_compress(&cinfo);
        // Set only after the file is finished; an error on the way jumps past this and leaves it
        // false.
        ok = true;
    }
    jpeg_destroy_compress(&cinfo);
    // fclose stands first in the condition so that the file is closed even when writing failed.
    return std::fclose(f) == 0 && ok;
}

// ---- readers ----

struct PngFixture {
    const char* what;
    ColourModel model;
    int bits;
    bool interlaced; // through libpng's rows; else the whole-file inflate
    ColourDescription colour;
};

TEST(ColourDescription, PngReaderFindsTheChunksLibpngWrote)
{
    const test::TempFolder folder;
    const PngFixture cases[] = {
        {"8-bit RGB, gAMA and cHRM", ColourModel::Rgb, 8, false, LinearLight()},
        {"16-bit RGBA, gAMA and cHRM", ColourModel::Rgba, 16, false, LinearLight()},
        {"16-bit grey, interlaced, gAMA and cHRM", ColourModel::Grey, 16, true, LinearLight()},
        {"8-bit RGB, sRGB alone (no gAMA made up)", ColourModel::Rgb, 8, false, SrgbIntent(1)},
        {"palette, sRGB", ColourModel::Palette, 4, false, SrgbIntent(3)},
        {"16-bit RGB, iCCP", ColourModel::Rgb, 16, false, Profile(TestProfile(3000), "Linear Rec2020")},
        {"8-bit grey, interlaced, grey iCCP", ColourModel::Grey, 8, true,
         Profile(TestProfile(700, "GRAY", 7), "Grey")},
        {"8-bit RGB, no colour chunk", ColourModel::Rgb, 8, false, ColourDescription{}},
    };
    for (const PngFixture& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither side is a multiple of 8, so the passes of an interlaced picture end in part
        // blocks. At 4 bits a sample, a row of 29 is 14.5 bytes and ends within a byte.
        const RasterForm form = FormOf(29, 13, c.model, c.bits);
        const Raster pixels = PatternRaster(form, 5);
        const std::string name = folder / "libpng.png";
        const ColourDescription& colour = c.colour;
        ASSERT_TRUE(PngByLibpng(name, form, c.interlaced, [&](png_structp png, png_infop info) {
            // Each chunk is set only if the case has it, so the file holds just what the reader is
            // expected to report.
            if (colour.gamma)
                png_set_gAMA_fixed(png, info, png_fixed_point(*colour.gamma));
            if (const auto& h = colour.chromaticities)
                png_set_cHRM_fixed(png, info, h->whiteX, h->whiteY, h->redX, h->redY, h->greenX, h->greenY, h->blueX,
                                   h->blueY);
            if (colour.srgbIntent)
                png_set_sRGB(png, info, *colour.srgbIntent);
            if (colour.iccProfile)
                png_set_iCCP(png, info, colour.iccName.c_str(), PNG_COMPRESSION_TYPE_BASE, colour.iccProfile->data(),
                             png_uint_32(colour.iccProfile->size()));
        }, pixels));
        // libpng accepted every chunk: the fixture holds what it says.
        const LibpngColour made = ColourByLibpng(name);
        // libpng may drop a profile it dislikes with no more than a warning. Checking here tells a
        // poor fixture from a reader that missed the chunk.
        ASSERT_EQ(made.profile.has_value(), colour.iccProfile.has_value());
        // libpng reports a gamma for a file with sRGB alone too, so either chunk accounts for one.
        ASSERT_EQ(made.gamma.has_value(), colour.gamma.has_value() || colour.srgbIntent.has_value());

        const auto reader = openImage(name);
        // The reader is held to the chunks in the file: for sRGB alone the expected description
        // has no gamma, although libpng gave one above.
        EXPECT_EQ(reader->header().colour, colour);
        // The chunks before the pixels are no obstacle to either way of reading them.
        EXPECT_TRUE(SameSamples(pixels, reader->read()));
    }
}

TEST(ColourDescription, TiffAndJpegReadersFindTheProfile)
{
    const test::TempFolder folder;
    const Raster pixels = PatternRaster(FormOf(40, 20, ColourModel::Rgb, 8), 2);
    // More than one APP2 marker holds.
    const std::vector<uint8_t> profile = TestProfile(150'000, "RGB ", 3);

    const std::string tiff = folder / "libtiff.tif";
    ASSERT_TRUE(WriteTiffWithLibtiff(
        tiff, "w",
        [&](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, pixels.width());
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, pixels.height());
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            // One strip holds the whole picture, so the scanlines below are simply written in
            // order.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, pixels.height());
            // The arguments are variadic and not converted, so the count must be passed as exactly
            // the 32-bit type libtiff reads.
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
        },
        [&](TIFF* tif) {
            for (uint32_t y = 0; y < pixels.height(); ++y)
                if (TIFFWriteScanline(tif, const_cast<uint8_t*>(pixels.row(y)), y, 0) < 0)
                    return false;
            return true;
        }));
    EXPECT_EQ(openImage(tiff)->header().colour, Profile(profile));

    const std::string jpeg = folder / "libjpeg.jpg";
    ASSERT_TRUE(JpegByLibjpeg(jpeg, pixels, [&](j_compress_ptr cinfo) {
        // Splits the profile into markers of at most 65519 bytes: 150000 bytes become 65519, 65519
        // and 18962. The reader has to join all three.
        jpeg_write_icc_profile(cinfo, profile.data(), unsigned(profile.size()));
    }));
    const auto reader = openImage(jpeg);
    EXPECT_EQ(reader->header().kind, FileKind::Jpeg);
    EXPECT_EQ(reader->header().colour, Profile(profile));
    // JPEG does not keep samples exactly, so unlike the PNG test this one checks only that the
    // picture reads at its right width.
    EXPECT_EQ(reader->read().width(), 40u);
}

// An APP2 marker holding piece `number` of `count`.
std::vector<uint8_t> IccPiece(int number, int count, const std::vector<uint8_t>& bytes)
{
    // The 14 bytes ahead of the profile data are the 12 of the tag with its NUL, the piece's
    // number and the count of pieces. Pieces are numbered from 1.
    std::vector<uint8_t> m(14 + bytes.size());
    std::memcpy(m.data(), "ICC_PROFILE", 12); // with its NUL
    m[12] = uint8_t(number);
    m[13] = uint8_t(count);
    std::copy(bytes.begin(), bytes.end(), m.begin() + 14);
    return m;
}

TEST(ColourDescription, JpegProfileOfWholePiecesEachOnceOrNone)
{
    const test::TempFolder folder;
    const Raster pixels = PatternRaster(FormOf(24, 8, ColourModel::Rgb, 8), 6);
    const std::vector<uint8_t> profile = TestProfile(1000, "RGB ", 2);
    const std::vector<uint8_t> a(profile.begin(), profile.begin() + 600), b(profile.begin() + 600, profile.end());
    // APP2 is not reserved for profiles. This marker does not begin with the ICC tag, so it must
    // be passed over without spoiling the pieces around it.
    const std::vector<uint8_t> other{'M', 'P', 'F', 0, 1, 2, 3};
    // One set of APP2 markers, written in the order given, and the profile that must come of it. A
    // flawed set must give no profile at all, never the part that could be joined.
    struct Pieces {
        const char* what;
        std::vector<std::vector<uint8_t>> markers;
        std::vector<uint8_t> kept; // empty: none
    };
    Pieces cases[] = {
        {"two pieces in order", {IccPiece(1, 2, a), IccPiece(2, 2, b)}, profile},
        {"two pieces the other way round", {IccPiece(2, 2, b), IccPiece(1, 2, a)}, profile},
        {"another APP2 marker beside them", {other, IccPiece(1, 2, a), other, IccPiece(2, 2, b)}, profile},
        {"a piece missing", {IccPiece(1, 2, a)}, {}},
        {"a piece twice", {IccPiece(1, 2, a), IccPiece(1, 2, a), IccPiece(2, 2, b)}, {}},
        {"a piece numbered 0", {IccPiece(0, 2, a), IccPiece(2, 2, b)}, {}},
        {"counts that disagree", {IccPiece(1, 2, a), IccPiece(2, 3, b)}, {}},
        {"a marker too short to say", {std::vector<uint8_t>{'I', 'C', 'C'}}, {}},
        {"the most a JPEG holds: 255 full pieces", {}, {}},
    };
    // Picked by its position, so the case of 255 pieces has to stay last in the table.
    Pieces& most = cases[std::size(cases) - 1];
    for (int n = 1; n <= 255; ++n) {
        // A marker's length field reaches 65535 and counts its own 2 bytes; less the 14 of the
        // piece's header, 65519 are left. The number is a single byte, hence 255 pieces and
        // 16707345 bytes in all. Each piece is filled with its own number, so that one put in the
        // wrong place would show.
        const std::vector<uint8_t> piece(65519, uint8_t(n));
        most.markers.push_back(IccPiece(n, 255, piece));
        most.kept.insert(most.kept.end(), piece.begin(), piece.end());
    }
    for (const Pieces& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = folder / "pieces.jpg";
        ASSERT_TRUE(JpegByLibjpeg(name, pixels, [&](j_compress_ptr cinfo) {
            for (const std::vector<uint8_t>& m : c.markers)
                jpeg_write_marker(cinfo, JPEG_APP0 + 2, m.data(), unsigned(m.size()));
        }));
        const auto reader = openImage(name);
        EXPECT_EQ(reader->header().colour, c.kept.empty() ? ColourDescription{} : Profile(c.kept));
        // A bad set of markers costs the file its profile, not its picture.
        EXPECT_EQ(reader->read().height(), 8u);
        if (!c.kept.empty()) {
            // Asked only where a profile is kept; for the flawed sets nothing is claimed about
            // what the library does.
            EXPECT_EQ(ProfileByLibjpeg(name), c.kept) << "libjpeg-turbo agrees";
        }
    }
}

// ---- writers ----

struct WriterCase {
    // One description handed to a writer and what must be found in the file. The two differ where
    // the kind has no place for a part of it: that part is dropped without an error.
    const char* what;
    FileKind kind;
    ColourDescription given;
    ColourDescription expected; // what the libraries find
    const char* profileName;    // PNG: the iCCP name libpng reads
};

TEST(ColourDescription, WritersPutWhatTheirKindHoldsWhereTheLibrariesLook)
{
    const test::TempFolder folder;
    const std::vector<uint8_t> profile = TestProfile(5000, "RGB ", 9);
    // Past one APP2 marker's 65519 bytes.
    const std::vector<uint8_t> large = TestProfile(200'000, "RGB ", 4);
    ColourDescription linearWithProfile = LinearLight();
    linearWithProfile.iccProfile = profile;
    // The name in an iCCP chunk must be a PNG keyword, which allows no space at either end and no
    // two in a row. " bad  name" breaks both rules, and an absent name is no keyword either, so
    // both cases expect the stand-by name "ICC profile" with the profile itself untouched.
    const WriterCase cases[] = {
        {"PNG, gAMA and cHRM", FileKind::Png, LinearLight(), LinearLight(), ""},
        {"PNG, sRGB", FileKind::Png, SrgbIntent(2), SrgbIntent(2), ""},
        {"PNG, iCCP keeps its name", FileKind::Png, Profile(profile, "Linear Rec2020"),
         Profile(profile, "Linear Rec2020"), "Linear Rec2020"},
        {"PNG, iCCP of another kind is named", FileKind::Png, Profile(profile), Profile(profile), "ICC profile"},
        {"PNG, a name that is no keyword", FileKind::Png, Profile(profile, " bad  name"), Profile(profile),
         "ICC profile"},
        {"TIFF, profile", FileKind::Tiff, Profile(profile), Profile(profile), ""},
        {"TIFF, profile; gamma and primaries beside it left out", FileKind::Tiff, linearWithProfile,
         Profile(profile), ""},
        {"TIFF, gamma and primaries alone: none", FileKind::Tiff, LinearLight(), {}, ""},
        {"TIFF, sRGB: its default", FileKind::Tiff, SrgbIntent(0), {}, ""},
        {"JPEG, profile", FileKind::Jpeg, Profile(profile), Profile(profile), ""},
        {"JPEG, profile in several markers", FileKind::Jpeg, Profile(large), Profile(large), ""},
        {"JPEG, gamma and primaries alone: none", FileKind::Jpeg, LinearLight(), {}, ""},
        {"JPEG, sRGB: its default", FileKind::Jpeg, SrgbIntent(0), {}, ""},
    };
    // Indexed by the number of the FileKind, so the order must follow that enum's, and a case of a
    // further kind needs its extension added here.
    const char* extensions[] = {"png", "jpg", "tif"};
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = folder / (std::string("out.") + extensions[int(c.kind)]);
        WriteSettings settings;
        settings.colour = c.given;
        writeImageFile(name, PatternRaster(FormOf(33, 17, ColourModel::Rgb, 8), 1), settings);
        std::optional<std::vector<uint8_t>> foundProfile;
        if (c.kind == FileKind::Png) {
            const LibpngColour found = ColourByLibpng(name);
            ASSERT_TRUE(found.read);
            foundProfile = found.profile;
            // Empty for the cases without a profile, where libpng has no name to report.
            EXPECT_EQ(found.profileName, c.profileName);
            // A gamma that was not expected is no failure here, since libpng reports one for sRGB
            // alone. The comparison with this program's own reader at the end of the loop catches
            // a gAMA chunk too many.
            if (c.expected.gamma) {
                EXPECT_EQ(found.gamma, png_fixed_point(*c.expected.gamma));
            }
            if (const auto& h = c.expected.chromaticities) {
                EXPECT_EQ(found.chromaticities,
                          (std::vector<png_fixed_point>{png_fixed_point(h->whiteX), png_fixed_point(h->whiteY),
                                                        png_fixed_point(h->redX), png_fixed_point(h->redY),
                                                        png_fixed_point(h->greenX), png_fixed_point(h->greenY),
                                                        png_fixed_point(h->blueX), png_fixed_point(h->blueY)}));
            }
            EXPECT_EQ(found.srgbIntent.has_value(), c.expected.srgbIntent.has_value());
            if (c.expected.srgbIntent) {
                EXPECT_EQ(found.srgbIntent, int(*c.expected.srgbIntent));
            }
        } else if (c.kind == FileKind::Tiff) {
            foundProfile = ProfileByLibtiff(name);
        } else {
            foundProfile = ProfileByLibjpeg(name);
        }
        // Covers the cases without a profile as well: there both sides must be empty.
        EXPECT_EQ(foundProfile, c.expected.iccProfile);
        // And this program's reader finds the same.
        ColourDescription expected = c.expected;
        // The reader returns the name that is in the file, which may be the writer's stand-by and
        // not the one given.
        if (c.kind == FileKind::Png && expected.iccProfile)
            expected.iccName = c.profileName;
        EXPECT_EQ(openImage(name)->header().colour, expected);
    }
}

// ---- hostile iCCP chunks ----

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    // Highest byte first, as both PNG and ICC store their numbers: 404 becomes 0, 0, 1, 0x94. The
    // vector must already reach to `at` + 4.
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}

// A whole chunk: length, type, data, CRC.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data)
{
    // The 12 bytes around the data are length, type and CRC, 4 each. An empty chunk is therefore
    // 12 bytes long, and its CRC covers the type alone.
    std::vector<uint8_t> c(12 + data.size());
    put32(c, 0, uint32_t(data.size()));
    std::memcpy(&c[4], type, 4);
    std::copy(data.begin(), data.end(), c.begin() + 8);
    put32(c, 8 + data.size(), uint32_t(crc32(0L, c.data() + 4, uInt(4 + data.size()))));
    return c;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& data)
{
    // Room for the worst case first, then cut to the length compress2 reports, so that no spare
    // bytes follow the stream.
    uLongf length = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(length);
    compress2(out.data(), &length, data.data(), uLong(data.size()), 9);
    out.resize(length);
    return out;
}

std::vector<uint8_t> IccpData(const std::string& name, uint8_t method, const std::vector<uint8_t>& stream)
{
    // The layout of an iCCP chunk: the name, a NUL that ends it, one byte for the compression
    // method, then the zlib stream. Nothing is checked here, so the cases can pass in an empty
    // name or an unknown method.
    std::vector<uint8_t> d(name.begin(), name.end());
    d.push_back(0);
    d.push_back(method);
    d.insert(d.end(), stream.begin(), stream.end());
    return d;
}

TEST(ColourDescription, AnIccpChunkBeyondBoundsOrBrokenIsLeftOutAndThePictureRead)
{
    const test::TempFolder folder;
    const Raster pixels = PatternRaster(FormOf(21, 9, ColourModel::Rgb, 8), 4);
    writeImageFile(folder / "plain.png", pixels);
    const std::vector<uint8_t> plain = folder.read("plain.png");
    // The signature's 8 bytes and the IHDR chunk, 12 around 13 of data, end at byte 33. An iCCP
    // chunk must stand before the palette and the pixels, so this place is right for it and only
    // its content is in question.
    const size_t afterIhdr = 8 + 12 + 13;

    const std::vector<uint8_t> largest = TestProfile(kLargestIccProfile);
    const std::vector<uint8_t> tooLarge = TestProfile(kLargestIccProfile + 4);
    std::vector<uint8_t> longer = TestProfile(400);
    // A profile's first four bytes give its own size: this one claims 404 and has 400.
    put32(longer, 0, 404); // says it is longer than it is
    // Chunk() works out length and CRC over the shortened stream, so the PNG around it is sound
    // and only inflating shows that the end is missing.
    const std::vector<uint8_t> cut = [] {
        std::vector<uint8_t> s = Deflated(TestProfile(4000));
        s.resize(s.size() / 2);
        return s;
    }();
    // `chunk` is the data of the iCCP chunk alone, framed later by Chunk(), so that each case is
    // wrong in its content and never in its checksum.
    struct Hostile {
        const char* what;
        std::vector<uint8_t> chunk;
        bool kept;
    };
    // The first case sits exactly on the size limit and is kept; the next is 4 bytes over it and
    // is not. Among the rest, 0 is the only method PNG defines, the 200 bytes of 'a' have no NUL
    // to end the name, and the four-byte profile claims 100 bytes where an ICC header alone takes
    // 128.
    const Hostile cases[] = {
        {"a profile of the largest size kept", IccpData("p", 0, Deflated(largest)), true},
        {"one of more than 16 MiB", IccpData("p", 0, Deflated(tooLarge)), false},
        {"one whose length is not its own", IccpData("p", 0, Deflated(longer)), false},
        {"a stream cut short", IccpData("p", 0, cut), false},
        {"an unknown method", IccpData("p", 1, Deflated(TestProfile(400))), false},
        {"no name", IccpData("", 0, Deflated(TestProfile(400))), false},
        {"a name without end", std::vector<uint8_t>(200, 'a'), false},
        {"shorter than a header", IccpData("p", 0, Deflated(std::vector<uint8_t>{0, 0, 0, 100})), false},
        {"an empty chunk", {}, false},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.what);
        // The plain file is taken apart after its IHDR and the chunk put in between; all its other
        // chunks stay as they were written.
        std::vector<uint8_t> file(plain.begin(), plain.begin() + afterIhdr);
        const std::vector<uint8_t> chunk = Chunk("iCCP", h.chunk);
        file.insert(file.end(), chunk.begin(), chunk.end());
        file.insert(file.end(), plain.begin() + afterIhdr, plain.end());
        folder.write("hostile.png", file);
        const auto reader = openImage(folder / "hostile.png");
        // Only the profile is at stake: opening must not throw, and the samples must still match
        // those of the plain file.
        EXPECT_EQ(reader->header().colour.iccProfile.has_value(), h.kept);
        EXPECT_TRUE(SameSamples(pixels, reader->read()));
    }
}

// Either way of reading the pixels gives the same header: a colour chunk
// after them is not the picture's.
TEST(ColourDescription, AColourChunkAfterThePixelsIsNotKept)
{
    const test::TempFolder folder;
    std::vector<uint8_t> gama(4);
    // PNG stores gamma times 100000, so this is a gamma of 1.0, which would be seen at once if it
    // were kept.
    put32(gama, 0, 100000);
    const std::vector<uint8_t> chunk = Chunk("gAMA", gama);
    for (int bits : {8, 4}) { // the whole-file inflate; libpng's rows
        SCOPED_TRACE(std::to_string(bits) + "-bit grey");
        const Raster pixels = PatternRaster(FormOf(21, 9, ColourModel::Grey, bits), 4);
        writeImageFile(folder / "plain.png", pixels);
        std::vector<uint8_t> file = folder.read("plain.png");
        // IEND has no data and so is always the last 12 bytes: length, type and CRC.
        file.insert(file.end() - 12, chunk.begin(), chunk.end()); // before IEND
        folder.write("late.png", file);
        const auto reader = openImage(folder / "late.png");
        // The pixels are read before the header is looked at, because a late chunk could only be
        // met while reading them. Asked the other way round, the test could pass without having
        // tried anything.
        EXPECT_TRUE(SameSamples(pixels, reader->read()));
        EXPECT_EQ(reader->header().colour, ColourDescription{});
    }
}

} // namespace
} // namespace gyrelle::imagefiles::testing
