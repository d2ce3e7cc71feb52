// Writes seed corpora for the image readers into the folders given (PNG, TIFF,
// JPEG, then EXR): a small file of each form and compression the writers make,
// for JPEG a progressive file, which the writer does not make, and for EXR
// files OpenEXR makes itself (a named layer, a window, several parts).
#include "imagefiles/ExrFixtures.h"
#include "imagefiles/ImageWriter.h"
#include "imagefiles/ProgressiveJpeg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace gyrelle::imagefiles;

namespace {

// Makes small images of repeatable pseudo-random content and writes them in many forms, so that a
// fuzzer starts from well-developed files. sample() fills a 7 × 5 raster, and main() hands it to
// writeImageFile with varying settings. The counter n runs on through the PNG, TIFF, JPEG and FITS
// files: it names them and its parity picks BigTIFF, so the order of the loops matters. The EXR
// files have a counter of their own, and the special cases have fixed names.
Raster sample(ColourModel model, int bits, SampleKind kind)
{
    RasterForm form;
    form.width = 7;
    form.height = 5;
    form.layout = {model, bits, kind};
    if (model == ColourModel::Palette)
        for (int i = 0; i < (1 << bits); ++i)
            form.palette.push_back({uint16_t(i * 4000), uint16_t(i * 300), uint16_t(65535 - i * 999), 0xFFFF});
    Raster r = Raster::uninitialised(form);
    // The state restarts at 7 on each call, so a form gives the same pixels in whichever file
    // format it is written.
    uint32_t s = 7;
    // Below 8 bits the mask keeps each byte within the sample range: at 4 bits it is 15, so no
    // index passes the palette's 16 entries.
    for (uint32_t y = 0; y < 5; ++y)
        for (size_t i = 0; i < form.rowBytes(); ++i)
            r.row(y)[i] = uint8_t((s = s * 1103515245u + 12345u) >> 24) & uint8_t(bits < 8 ? (1 << bits) - 1 : 255);
    return r;
}

struct Form {
    ColourModel model;
    int bits;
    SampleKind kind;
};

// Both the first loop and the FITS loop walk this table. A new row shifts the numbers of the files
// after it, and the last row that FITS accepts is the one turned into the Aitoff sky.
constexpr Form kForms[] = {
    {ColourModel::Grey, 1, SampleKind::Unsigned},     {ColourModel::Grey, 8, SampleKind::Unsigned},
    {ColourModel::Grey, 16, SampleKind::Unsigned},    {ColourModel::GreyAlpha, 8, SampleKind::Unsigned},
    {ColourModel::Rgb, 8, SampleKind::Unsigned},      {ColourModel::Rgb, 16, SampleKind::Unsigned},
    {ColourModel::Rgba, 8, SampleKind::Unsigned},     {ColourModel::Palette, 4, SampleKind::Unsigned},
    {ColourModel::Palette, 8, SampleKind::Unsigned},  {ColourModel::Rgb, 32, SampleKind::Float},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s png-corpus-folder tiff-corpus-folder jpeg-corpus-folder fits-corpus-folder "
                             "exr-corpus-folder\n",
                     argv[0]);
        return 2;
    }
    int n = 0;
    for (const Form& f : kForms) {
        const Raster r = sample(f.model, f.bits, f.kind);
        // PNG has no floating-point samples, so the float form goes to TIFF only in this loop.
        if (f.kind != SampleKind::Float)
            writeImageFile(std::string(argv[1]) + "/seed-" + std::to_string(n++) + ".png", r);
        for (TiffCompression c : {TiffCompression::None, TiffCompression::Lzw, TiffCompression::Deflate,
                                  TiffCompression::Zstd, TiffCompression::PackBits}) {
            WriteSettings s;
            s.tiffCompression = c;
            // The parity of n alternates classic and BigTIFF. The first form's PNG takes 0, so its
            // TIFFs are 1 to 5 and None, Deflate and PackBits become BigTIFF; the float form has
            // no PNG, starts at 58, and gets Lzw and Zstd instead.
            s.bigTiff = n % 2 == 1;
            writeImageFile(std::string(argv[2]) + "/seed-" + std::to_string(n++) + ".tif", r, s);
        }
        // JPEG holds 8-bit grey and RGB.
        if (f.bits == 8 && (f.model == ColourModel::Grey || f.model == ColourModel::Rgb))
            for (const int quality : {30, 95}) {
                WriteSettings s;
                s.quality = quality;
                writeImageFile(std::string(argv[3]) + "/seed-" + std::to_string(n++) + ".jpg", r, s);
            }
    }
    const std::vector<uint8_t> progressive = gyrelle::testing::ProgressiveGreyJpeg(3);
    if (std::FILE* f = std::fopen((std::string(argv[3]) + "/seed-progressive.jpg").c_str(), "wb")) {
        std::fwrite(progressive.data(), 1, progressive.size(), f);
        std::fclose(f);
    }
    // The colour chunks and the profile tag, which the readers parse in the header.
    WriteSettings coloured;
    std::vector<uint8_t> profile(256, 0x5A);
    const uint8_t length[4] = {0, 0, 1, 0}; // 256: a profile starts with its own length
    std::memcpy(profile.data(), length, 4);
    // An ICC header carries this signature at byte 36; the rest of the profile stays filler.
    std::memcpy(&profile[36], "acsp", 4);
    coloured.colour.iccProfile = profile;
    coloured.colour.iccName = "seed";
    coloured.colour.gamma = 100000;
    coloured.colour.chromaticities = Chromaticities{31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    coloured.colour.srgbIntent = 0;
    const Raster r = sample(ColourModel::Rgb, 8, SampleKind::Unsigned);
    writeImageFile(std::string(argv[1]) + "/seed-" + std::to_string(n++) + ".png", r, coloured);
    writeImageFile(std::string(argv[2]) + "/seed-" + std::to_string(n++) + ".tif", r, coloured);
    {
        // Grey and RGB at each FITS depth, in each frame; one of them then
        // turned into an Aitoff sky, which the reader resamples.
        int frame = 0;
        for (const Form& f : kForms) {
            if (f.model == ColourModel::Palette || f.bits == 1)
                continue;
            WriteSettings s;
            // The seven forms that pass the filter get frames 0, 1, 2, 3, 0, 1, 2.
            s.skyFrame = gyrelle::SkyFrame(frame++ % 4);
            writeImageFile(std::string(argv[4]) + "/seed-" + std::to_string(n++) + ".fits",
                           sample(f.model, f.bits, f.kind), s);
        }
        // n has already moved past the last FITS file, so n - 1 names it: the float RGB one.
        const std::string car = std::string(argv[4]) + "/seed-" + std::to_string(n - 1) + ".fits";
        std::vector<uint8_t> bytes;
        if (std::FILE* in = std::fopen(car.c_str(), "rb")) {
            // c is an int so that a 0xFF byte is not taken for EOF.
            for (int c; (c = std::fgetc(in)) != EOF;)
                bytes.push_back(uint8_t(c));
            std::fclose(in);
        }
        std::string text(bytes.begin(), bytes.end());
        // Both codes are 4 characters long, so the header cards and the data keep their offsets.
        // The replacement never forms a new match, so the search ends.
        for (size_t at; (at = text.find("-CAR")) != std::string::npos;)
            text.replace(at, 4, "-AIT");
        if (std::FILE* out = std::fopen((std::string(argv[4]) + "/seed-aitoff.fits").c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
    }

    // EXR: every compression, scan lines and tiles, each layout at half and float.
    const std::string exr = argv[5];
    const Form exrForms[] = {
        {ColourModel::Grey, 16, SampleKind::Half},  {ColourModel::GreyAlpha, 32, SampleKind::Float},
        {ColourModel::Rgb, 16, SampleKind::Half},   {ColourModel::Rgb, 32, SampleKind::Float},
        {ColourModel::Rgba, 16, SampleKind::Half},
    };
    int e = 0;
    // Casting the counter back to the enum needs the values from None to Dwab to be contiguous.
    for (int c = int(ExrCompression::None); c <= int(ExrCompression::Dwab); ++c)
        for (const Form& f : exrForms) {
            WriteSettings s;
            s.exrCompression = ExrCompression(c);
            // Five forms is an odd number, so a form that is in scan lines under one compression
            // is tiled under the next. With an even number each form would keep one layout
            // throughout.
            s.exrTiled = e % 2 == 1;
            writeImageFile(exr + "/seed-" + std::to_string(e++) + ".exr", sample(f.model, f.bits, f.kind), s);
        }
    using gyrelle::imagefiles::testing::ExrChannel;
    using gyrelle::imagefiles::testing::ExrFixture;
    using gyrelle::imagefiles::testing::ExrRamp;
    // One layer mixes half, float and unsigned integer channels, so a reader has to convert each
    // by its own type.
    ExrFixture layered{6, 4, {ExrChannel{"sky.R", Imf::HALF, ExrRamp(6, 4, 1)}, ExrChannel{"sky.G", Imf::FLOAT, ExrRamp(6, 4, 2)},
                              ExrChannel{"sky.B", Imf::UINT, ExrRamp(6, 4, 3)}}};
    gyrelle::imagefiles::testing::WriteExrWithOpenExr(exr + "/seed-layered.exr", layered);
    ExrFixture window{6, 4, {ExrChannel{"Y", Imf::HALF, ExrRamp(3, 2, 1)}}, Imf::PIZ_COMPRESSION, true};
    // Both corners are inclusive: (1, 1) to (3, 2) is 3 columns by 2 rows, hence the 3 × 2 ramp in
    // a 6 × 4 picture.
    window.dataWindow = Imath::Box2i(Imath::V2i(1, 1), Imath::V2i(3, 2));
    gyrelle::imagefiles::testing::WriteExrWithOpenExr(exr + "/seed-window.exr", window);
    // Both parts hold the same image, but OpenEXR wants their names to differ.
    gyrelle::imagefiles::testing::WriteMultiPartExr(exr + "/seed-parts.exr", {{"a", layered}, {"b", layered}});
    ExrFixture mipmapped{6, 4, {ExrChannel{"Y", Imf::FLOAT, ExrRamp(6, 4, 1)}}, Imf::ZIP_COMPRESSION, true, 2,
                         Imf::MIPMAP_LEVELS};
    gyrelle::imagefiles::testing::WriteExrWithOpenExr(exr + "/seed-mipmapped.exr", mipmapped);
    return 0;
}
