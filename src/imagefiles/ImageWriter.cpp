/*
 * Takes a picture from its form in memory to a file: parses the compression option, decides
 * whether a format can hold the form, and drives the format's row writer. The writeImageFile
 * overloads narrow down to one that starts a writer, lets the caller produce rows and then
 * finishes it. Where a format lacks the sample kind, startWriting wraps the real writer in one
 * that converts rows on the way through. Bad option text raises std::invalid_argument, an
 * unwritable picture EInvalidGraphic.
 */
#include "imagefiles/ImageWriter.h"

#include "imagefiles/Codecs.h"
#include "imagefiles/RowConversion.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"

#include <algorithm>

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

std::optional<int> wholeNumber(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12x" is caught by ptr != end, and
    // a number too large for int by ec. It accepts a minus sign, hence the test that refuses "-0".
    // The empty test comes first and keeps text[0] from being looked at.
    if (text.empty() || ec != std::errc() || ptr != end || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    return value;
}

// Both bounds are allowed. `what` opens the message and must read well before "from": level 12 for
// PNG gives "--compression for PNG needs a deflate level from 0 to 9, not "12"".
int numberIn(const std::string& text, int low, int high, const std::string& what)
{
    const std::optional<int> n = wholeNumber(text);
    if (!n || *n < low || *n > high)
        throw std::invalid_argument(what + " from " + std::to_string(low) + " to " + std::to_string(high)
                                    + ", not \"" + text + "\"");
    return *n;
}

} // namespace

// Sets only the fields the text speaks of; the others keep the defaults of WriteSettings. TIFF
// alone leaves the switch, because its text may have two parts.
WriteSettings parseCompression(FileKind kind, const std::string& text)
{
    WriteSettings s;
    switch (kind) {
    case FileKind::Png:
        s.level = numberIn(text, 0, 9, "--compression for PNG needs a deflate level");
        return s;
    case FileKind::Jpeg:
        s.quality = numberIn(text, 1, 100, "--compression for JPEG needs a quality");
        return s;
    case FileKind::Exr: {
        const std::optional<ExrCompression> c = exrCompressionNamed(text);
        if (!c)
            throw std::invalid_argument("--compression for EXR needs none, rle, zips, zip, piz, pxr24, b44, b44a, "
                                        "dwaa or dwab, not \"" + text + "\"");
        s.exrCompression = c;
        return s;
    }
    case FileKind::Tiff: break;
    case FileKind::Fits: throw std::invalid_argument("FITS is written uncompressed: --compression does not apply");
    }
    const size_t colon = text.find(':');
    // Without a colon, find gives npos and substr takes the whole text. "zstd:19" splits into
    // "zstd" and "19".
    const std::string scheme = text.substr(0, colon);
    const std::optional<TiffCompression> c = tiffCompressionNamed(scheme);
    if (!c)
        throw std::invalid_argument("--compression for TIFF needs none, lzw, deflate, zstd, jpeg or packbits "
                                    "(deflate, zstd and jpeg may take \":LEVEL\"), not \"" + text + "\"");
    s.tiffCompression = c;
    // The colon is tested, not the value, so "deflate:" reaches numberIn with an empty text and is
    // refused, and "lzw:" is refused as well.
    if (colon != std::string::npos) {
        const std::string value = text.substr(colon + 1);
        if (*c == TiffCompression::Deflate)
            s.level = numberIn(value, 0, 12, "a TIFF deflate level goes");
        else if (*c == TiffCompression::Zstd)
            s.level = numberIn(value, 1, 19, "a TIFF zstd level goes");
        else if (*c == TiffCompression::Jpeg)
            s.quality = numberIn(value, 1, 100, "a TIFF JPEG quality goes");
        else
            throw std::invalid_argument("the TIFF scheme " + scheme + " takes no level, not \"" + text + "\"");
    }
    return s;
}

// An empty string means the form can be written. The tests run in order and the first that fails
// gives the reason, so a float picture bound for JPEG is told about its samples before its size.
std::string unwritableReason(FileKind kind, const RasterForm& form)
{
    const PixelLayout& l = form.layout;
    if (l.kind != SampleKind::Unsigned && kind != FileKind::Tiff && kind != FileKind::Fits && kind != FileKind::Exr)
        return std::string(fileKindName(kind)) + " holds no floating-point samples: write the output as TIFF";
    if (kind == FileKind::Jpeg && !(l.bitsPerSample == 8 && (l.model == ColourModel::Grey || l.model == ColourModel::Rgb)))
        return "JPEG holds 8-bit grey and RGB only";
    if (kind == FileKind::Png && l.model == ColourModel::Palette && form.palette.size() > 256)
        return "PNG palettes hold 256 colours at most";
    if (kind == FileKind::Exr && l.kind == SampleKind::Unsigned)
        return "EXR holds half and float samples only";
    if (form.width == 0 || form.height == 0)
        return std::string(fileKindName(kind)) + " holds no empty picture";
    if (kind == FileKind::Exr && (form.width > uint32_t(INT32_MAX) || form.height > uint32_t(INT32_MAX)))
        return "EXR holds pictures of 2147483647 × 2147483647 pixels at most";
    if (kind == FileKind::Jpeg && (form.width > 65500 || form.height > 65500))
        return "JPEG holds pictures of 65500 × 65500 pixels at most";
    return {};
}

// Gives the form the file will hold, changing layout but not size. For JPEG the caller has to
// convert its rows to this form itself, since startWriting converts only for EXR, TIFF and FITS.
RasterForm writableForm(FileKind kind, const RasterForm& form)
{
    RasterForm out = form;
    // Float and half forms are left as they are here, so the check at the end refuses them. A
    // 16-bit RGBA form becomes 8-bit RGB.
    if (kind == FileKind::Jpeg && form.layout.kind == SampleKind::Unsigned) {
        const bool grey = form.layout.model == ColourModel::Grey || form.layout.model == ColourModel::GreyAlpha;
        out.layout = {grey ? ColourModel::Grey : ColourModel::Rgb, 8, SampleKind::Unsigned};
        out.palette.clear();
        out.transparentColour.reset();
    }
    if (kind == FileKind::Exr && form.layout.kind == SampleKind::Unsigned) {
        PixelLayout& l = out.layout;
        if (l.model == ColourModel::Palette) {
            // One entry that is not fully opaque is enough to need an alpha channel for the whole
            // picture.
            bool alpha = false;
            for (const PaletteEntry& e : form.palette)
                alpha = alpha || e.alpha != 0xFFFF;
            l.model = alpha ? ColourModel::Rgba : ColourModel::Rgb;
        }
        // Only the model may have changed so far, so bitsPerSample is still the source's depth. A
        // half has 11 significant bits, enough to keep 256 levels apart but not 65536, so 16-bit
        // samples go to float. A 4-bit palette with a translucent entry ends as half RGBA, 8 bytes
        // a pixel.
        l = l.bitsPerSample <= 8 ? PixelLayout{l.model, 16, SampleKind::Half} : PixelLayout{l.model, 32, SampleKind::Float};
        out.palette.clear();
        out.transparentColour.reset();
    }
    // Every half value is exactly a 32-bit float, so this widening loses nothing.
    if ((kind == FileKind::Tiff || kind == FileKind::Fits) && form.layout.kind == SampleKind::Half)
        out.layout = {form.layout.model, 32, SampleKind::Float};
    // Tests the adapted form, not the one given, so that what was changed above no longer counts
    // against it.
    const std::string reason = unwritableReason(kind, out);
    if (!reason.empty())
        throw EInvalidGraphic(reason);
    return out;
}

namespace {

// Rows of one sample kind handed on in another, the file's.
class ConvertingWriter final : public RowWriter {
public:
    ConvertingWriter(std::unique_ptr<RowWriter> writer, const RasterForm& from, const RasterForm& to)
        : writer_(std::move(writer)), conversion_(from, to), rowBytes_(to.rowBytes())
    {
    }
    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        // A slice at a time, so the converted rows stay few.
        constexpr uint32_t kSlice = 64;
        // 200 rows go on as slices of 64, 64, 64 and 8.
        for (uint32_t done = 0; done < count; done += kSlice) {
            const uint32_t n = std::min(kSlice, count - done);
            // The buffer is kept between calls and a shorter last slice does not reallocate it.
            // Converted rows are packed at rowBytes_, whatever stride the caller's rows have.
            converted_.resize(size_t(n) * rowBytes_);
            for (uint32_t i = 0; i < n; ++i)
                conversion_.convert(rows + size_t(done + i) * stride, converted_.data() + size_t(i) * rowBytes_);
            writer_->writeRows(converted_.data(), rowBytes_, n);
        }
    }
    // One row in gives one row out, so the wrapped writer's row multiple holds unchanged for the
    // caller.
    uint32_t rowMultiple() const override { return writer_->rowMultiple(); }
    uint64_t workingBytes() const override { return writer_->workingBytes(); }
    void finish() override { writer_->finish(); }

private:
    std::unique_ptr<RowWriter> writer_;
    RowConversion conversion_;
    size_t rowBytes_;
    std::vector<uint8_t> converted_;
};

} // namespace

std::unique_ptr<RowWriter> startWriting(FileKind kind, FileSink& sink, const RasterForm& form,
                                        const WriteSettings& settings)
{
    if ((kind == FileKind::Exr && form.layout.kind == SampleKind::Unsigned)
        || ((kind == FileKind::Tiff || kind == FileKind::Fits) && form.layout.kind == SampleKind::Half)) {
        const RasterForm held = writableForm(kind, form);
        // The recursion goes one level deep: the adapted form is half or float for EXR and float
        // for TIFF and FITS, so the test above fails the second time. The caller keeps handing
        // over rows in `form`.
        return std::make_unique<ConvertingWriter>(startWriting(kind, sink, held, settings), form, held);
    }
    const std::string reason = unwritableReason(kind, form);
    if (!reason.empty())
        throw EInvalidGraphic(reason);
    switch (kind) {
    case FileKind::Png: return startPng(sink, form, settings);
    case FileKind::Jpeg: return startJpeg(sink, form, settings);
    case FileKind::Tiff: return startTiff(sink, form, settings);
    case FileKind::Fits: return startFits(sink, form, settings);
    case FileKind::Exr: return startExr(sink, form, settings);
    }
    throw Exception("unknown image kind");
}

void writeImageFile(FileReplacement& file, FileKind kind, const RasterForm& form,
                    const WriteSettings& settings, const std::function<void(RowWriter&)>& produce)
{
    file.write([&](FileSink& sink) {
        // The writer lives only inside this call, so `produce` must not keep the reference. An
        // exception from `produce` skips finish() and passes out through file.write.
        const std::unique_ptr<RowWriter> writer = startWriting(kind, sink, form, settings);
        produce(*writer);
        writer->finish();
    });
}

void writeImageFile(const std::string& fileName, FileKind kind, const RasterForm& form,
                    const WriteSettings& settings, const std::function<void(RowWriter&)>& produce)
{
    FileReplacement file(fileName);
    writeImageFile(file, kind, form, settings, produce);
}

void writeImageFile(const std::string& fileName, const Raster& raster, const WriteSettings& settings)
{
    // The extension is settled before a FileReplacement exists, so an unknown one throws before
    // any replacement is begun. The raster's own form is passed on, so an RGBA raster under a JPEG
    // name is refused, not flattened.
    const std::optional<FileKind> kind = fileKindOf(fileName);
    if (!kind)
        throw EInvalidGraphic(messages::unknownExtension(pictureExtension(fileName)));
    writeImageFile(fileName, *kind, raster.form(), settings, [&](RowWriter& w) {
        // In slices, so the writer's own buffers stay small.
        constexpr uint32_t kSlice = 256;
        // A raster of 600 rows goes out as 256, 256 and 88.
        for (uint32_t y = 0; y < raster.height(); y += kSlice)
            w.writeRows(raster.row(y), raster.stride(), std::min(kSlice, raster.height() - y));
    });
}

} // namespace gyrelle::imagefiles
