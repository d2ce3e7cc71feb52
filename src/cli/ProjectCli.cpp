// "project": the window's "Project" on a texture file.
#include "cli/CliCommands.h"
#include "cli/FilterableTexture.h"
#include "cli/ImageFile.h"
#include "cli/OutputSizeOption.h"
#include "cli/ProgressBar.h"
#include "cli/RasterProjection.h"
#include "cli/ResampledRaster.h"
#include "commands/ProjectCommand.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"
#include "projection/MappingFaults.h"
#include "projection/filters/ResampledProjection.h"

#include <algorithm>
#include <limits>
#include <vector>
#include <ostream>
#include <stdexcept>

namespace gyrelle::cli {

using namespace imagefiles;

namespace {

// The settings --compression gives for the output's kind, checked before
// anything is read.
WriteSettings compressionSettings(const ProjectArguments& a, const std::string& outputName)
{
    if (!a.compression)
        return {};
    const std::optional<FileKind> kind = fileKindOf(outputName);
    if (!kind)
        throw UsageError("--compression applies to PNG, JPEG and TIFF outputs only");
    try {
        return parseCompression(*kind, *a.compression);
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
    }
}

// The mapping for a texture `width` pixels wide. W = 0 is the step's
// division by zero, as the window says it; here the cause can be named too.
MappingSetup setupFor(const AngleTexts& angles, int32_t width, const std::string& textureName)
{
    try {
        return ParseMappingSetup(angles, kScriptSeparator, width);
    } catch (const EZeroDivide&) {
        if (width != 0)
            throw;
        throw Exception(EmptyTextureMessage(textureName));
    }
}

// A 24-bit BMP texture into a PNG, JPEG or TIFF: the kernel maps bands of
// rows, which go to the writer as they are finished, so the output is never
// whole in memory. Only for setups where no pixel can fail (the kernel's band
// entry point takes no others).
void streamBitmap(const Bitmap& texture, const MappingSetup& setup, FileReplacement& file, FileKind kind,
                  const WriteSettings& settings, ProgressBar& bar)
{
    RasterForm form;
    form.width = uint32_t(texture.width());
    form.height = uint32_t(texture.height());
    form.layout = {ColourModel::Rgb, 8, SampleKind::Unsigned};
    const int32_t turned = std::min(setup.geometry.height, texture.height());
    writeImageFile(file, kind, form, settings, [&](RowWriter& writer) {
        std::vector<uint8_t> rgb;
        // Rows of a 24-bit bitmap (blue, green, red) to the writer (red, green, blue).
        auto hand = [&](const Bitmap& from, int32_t first, int32_t count) {
            rgb.resize(size_t(count) * form.rowBytes());
            for (int32_t r = 0; r < count; ++r) {
                const uint8_t* in = from.row(first + r);
                uint8_t* out = rgb.data() + size_t(r) * form.rowBytes();
                for (size_t x = 0; x < form.width; ++x) {
                    out[3 * x] = in[3 * x + 2];
                    out[3 * x + 1] = in[3 * x + 1];
                    out[3 * x + 2] = in[3 * x];
                }
            }
            writer.writeRows(rgb.data(), form.rowBytes(), uint32_t(count));
        };
        const int32_t bandRows = int32_t(std::clamp<int64_t>((int64_t(8) << 20) / std::max<int64_t>(form.rowBytes(), 1), 1, 4096));
        Bitmap band = Bitmap::filled(texture.width(), std::min(bandRows, std::max(turned, 1)), 24, kBlack);
        bar.caption(ProgressCaption(0));
        if (turned > 0)
            ProjectBands(setup, texture, band, 0, turned, [&](int32_t first, int32_t count, const Bitmap& b) {
                hand(b, 0, count);
                bar.caption(ProgressCaption(ProgressPercent(std::min(first + count, turned - 1), turned)));
            });
        // Rows from H down are the texture's own.
        for (int32_t y = turned; y < texture.height(); y += bandRows)
            hand(texture, y, std::min(bandRows, texture.height() - y));
    });
    bar.finish();
}

// BMP textures (and icons and metafiles) turn through the bitmap kernel, as
// in the window; the output is the texture's form, saved as BMP or as the
// bitmap's colours in another format.
void projectBitmap(const Picture& texture, const AngleTexts& angles, const std::string& textureName,
                   FileReplacement& file, const WriteSettings& settings, ProgressBar& bar)
{
    const MappingSetup setup = setupFor(angles, texture.width(), textureName);
    const std::optional<FileKind> kind = fileKindOf(file.fileName());
    if (kind && texture.hasBitmap() && texture.bitmap().bitCount() == 24 && noPixelCanFail(setup)) {
        streamBitmap(texture.bitmap(), setup, file, *kind, settings, bar);
        return;
    }
    // The output is the texture as the window's output image would be, but
    // for the pixels of rows 0 … H − 1, which are not copied: the command
    // stores every pixel (x, y) with x < W and y < H, one by one in the plain
    // loop, row by row over blocks of columns covering 0 … W − 1 in the
    // parallel one (a target is only skipped outside the bitmap), and W is the
    // bitmap's width, so those rows come out written in full. The bytes after
    // each row's last pixel and the rows from H down are the texture's. When
    // the command fails instead, the exception takes `output` away unsaved.
    // So every byte saved is set. Icons and metafiles have no rows; their
    // copy fails in the command as the window's does.
    Picture output;
    if (texture.hasBitmap())
        output.setBitmap(Bitmap::sameFormKeepingRows(texture.bitmap(), setup.geometry.height));
    else
        output = texture;
    ProjectPixels(setup, texture, output,
                  [&bar](int64_t percent) { bar.caption(ProgressCaption(percent)); });
    bar.finish();
    SaveImageFile(output, file, settings);
}

// A TIFF output keeps the texture's scheme unless told otherwise (and when
// the scheme can hold the picture).
WriteSettings keepingScheme(WriteSettings settings, const ImageHeader& texture, const RasterForm& output)
{
    if (texture.kind != FileKind::Tiff || settings.tiffCompression)
        return settings;
    const PixelLayout& l = output.layout;
    const bool jpegable = l.bitsPerSample == 8 && l.kind == SampleKind::Unsigned
                          && (l.model == ColourModel::Grey || l.model == ColourModel::Rgb);
    if (texture.compression != TiffCompression::Jpeg || jpegable)
        settings.tiffCompression = texture.compression;
    settings.bigTiff = texture.bigTiff;
    return settings;
}

// Through a filter, or at another size, into a BMP or from a BMP (or an
// icon or metafile): the texture as a bitmap (PNG, JPEG and TIFF at 8 bits
// per channel), a new picture of the size asked for.
void projectResampled(const std::string& textureName, const AngleTexts& angles, FilterKind filter,
                      const std::optional<OutputSize>& size, FileReplacement& file, const WriteSettings& settings,
                      ProgressBar& bar)
{
    const Picture texture = LoadImageFile(textureName);
    const MappingSetup setup = setupFor(angles, texture.width(), textureName);
    Picture output;
    output.setBitmap(ProjectResampled(setup, texture, filter, size.value_or(DefaultOutputSize(texture.width())),
                                      [&bar](int64_t percent) { bar.caption(ProgressCaption(percent)); }));
    bar.finish();
    SaveImageFile(output, file, settings);
}

// A texture's width as the mapping takes it.
int32_t mappingWidth(uint32_t width)
{
    if (width > uint32_t(std::numeric_limits<int32_t>::max()))
        throw EOutOfMemory();
    return int32_t(width);
}

// Through a filter, or at another size, from a PNG, JPEG or TIFF into one:
// the texture at its own depth, filtered in float and stored at that depth
// (FilterableTexture.h says what a palette or a transparent colour becomes),
// the output made in bands and written as they are finished. In the order
// of the exact path: the header against the pixel limit, the output's form
// against its kind, the output opened, then the pixels.
void projectResampledRaster(ImageReader& reader, const AngleTexts& angles, FilterKind filter, OutputSize size,
                            const std::string& textureName, const std::string& outputName, FileKind outputKind,
                            const WriteSettings& settings, ProgressBar& bar)
{
    const ImageHeader header = reader.header();
    checkPixelLimit(header.form.width, header.form.height);
    RasterForm filtered = filter == FilterKind::Nearest ? header.form : FilterableForm(header.form);
    filtered.width = uint32_t(size.width);
    filtered.height = uint32_t(size.height);
    const RasterForm outputForm = writableForm(outputKind, filtered);
    const std::unique_ptr<FileReplacement> file = OpenImageFile(outputName);
    Raster texture = reader.read();
    if (filter != FilterKind::Nearest)
        texture = FilterableTexture(std::move(texture));
    const MappingSetup setup = setupFor(angles, mappingWidth(texture.width()), textureName);
    writeImageFile(*file, outputKind, outputForm, keepingScheme(settings, header, outputForm), [&](RowWriter& writer) {
        ProjectResampledRaster(setup, texture, filter, size, outputForm, writer,
                               [&bar](int64_t percent) { bar.caption(ProgressCaption(percent)); });
    });
    bar.finish();
}

} // namespace

void RunProject(const ProjectArguments& a, CliStreams& io)
{
    const PixelLimitScope limit(a.maxPixels);
    const AngleTexts angles{a.latitude, a.longitude, a.scroll};
    const std::string outputName = a.output ? *a.output : OutputFileName(a.texture, angles);
    // Refuse a size or a name that cannot be made before the work, not after it.
    const std::optional<OutputSize> size = RequestedOutputSize(a);
    CheckSavableName(outputName);
    const WriteSettings settings = compressionSettings(a, outputName);
    const std::optional<FileKind> outputKind = fileKindOf(outputName);
    ProgressBar bar(io.err, io.errIsTerminal);

    // A filter, or a size other than the texture's: not the exact projection.
    if (a.filter != FilterKind::Nearest || size) {
        if (IsImageFileName(a.texture) && outputKind) {
            const std::unique_ptr<ImageReader> reader = openImage(a.texture);
            const int32_t width = mappingWidth(reader->header().form.width);
            const OutputSize outputSize = size.value_or(DefaultOutputSize(width));
            if (!IsExactProjection(a.filter, outputSize, width)) {
                projectResampledRaster(*reader, angles, a.filter, outputSize, a.texture, outputName, *outputKind,
                                       settings, bar);
                io.out << outputName << '\n';
                return;
            }
        } else {
            const GraphicSize declared = TextureSize(a.texture);
            if (!IsExactProjection(a.filter, size.value_or(DefaultOutputSize(declared.width)), declared.width)) {
                checkPixelLimit(uint64_t(declared.width), uint64_t(declared.height));
                const std::unique_ptr<FileReplacement> file = OpenImageFile(outputName);
                projectResampled(a.texture, angles, a.filter, size, *file, settings, bar);
                io.out << outputName << '\n';
                return;
            }
        }
    }

    // Before any work, in this order: the texture's header (a texture that
    // cannot be read is told first, as the likelier mistake when both are
    // wrong, since a texture and its default output share a folder), its
    // size against the pixel limit, then the output file, so that a target
    // that cannot be written fails at once, not after the decoding and the
    // pixels.
    if (!IsImageFileName(a.texture) || !outputKind) {
        // BMP in, or BMP out: the bitmap path, PNG, JPEG and TIFF textures
        // read as 24-bit bitmaps.
        const GraphicSize declared = TextureSize(a.texture);
        checkPixelLimit(uint64_t(declared.width), uint64_t(declared.height));
        const std::unique_ptr<FileReplacement> file = OpenImageFile(outputName);
        projectBitmap(LoadImageFile(a.texture), angles, a.texture, *file, settings, bar);
        io.out << outputName << '\n';
        return;
    }

    const std::unique_ptr<ImageReader> reader = openImage(a.texture);
    const ImageHeader header = reader->header();
    checkPixelLimit(header.form.width, header.form.height);
    // An output that cannot hold the picture is refused before the work.
    const RasterForm outputForm = writableForm(*outputKind, header.form);
    const std::unique_ptr<FileReplacement> file = OpenImageFile(outputName);
    const Raster texture = reader->read();
    const MappingSetup setup = setupFor(angles, mappingWidth(texture.width()), a.texture);
    writeImageFile(*file, *outputKind, outputForm, keepingScheme(settings, header, outputForm),
                   [&](RowWriter& writer) {
                       ProjectRaster(setup, texture, outputForm, writer,
                                     [&bar](int64_t percent) { bar.caption(ProgressCaption(percent)); });
                   });
    bar.finish();
    io.out << outputName << '\n';
}

} // namespace gyrelle::cli
