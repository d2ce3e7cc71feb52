// TIFF out through libtiff, in strips. Deflate strips (through ISA-L or
// libdeflate, whole-buffer deflaters several times zlib's speed) and zstd
// strips are compressed here, each on its own, on every
// core, and handed to libtiff as they are; the other schemes go through
// libtiff's own encoders strip by strip. The file is BigTIFF when its pixels
// alone come near 4 GiB.
#include "imagefiles/Codecs.h"
#include "imagefiles/FastDeflate.h"
#include "platform/ParallelFor.h"
#include "imagefiles/RowPacking.h"
#include "imagefiles/TiffIo.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/PixelBuffer.h"

#include <libdeflate.h>
#include <zstd.h>

#include <algorithm>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

// Deflate strips are made by the fast deflate unless a level is asked for
// (then by libdeflate at that level): with strips of 256 KiB its files are 5
// to 6 % larger than GDAL's default deflate (level 6 on one-row strips) on
// smooth and noisy skies alike, in a fifth of libdeflate's level 1 time.
constexpr int kDefaultZstdLevel = 9;    // GDAL's default
constexpr int kDefaultJpegQuality = 75;
constexpr size_t kBatchBytes = size_t(2) << 20;
// Past this many bytes of pixels, classic TIFF's 32-bit offsets may not reach.
constexpr uint64_t kClassicLimit = uint64_t(0xE0000000);

uint16_t schemeOf(TiffCompression c)
{
    switch (c) {
    case TiffCompression::None: return COMPRESSION_NONE;
    case TiffCompression::Lzw: return COMPRESSION_LZW;
    case TiffCompression::Deflate: return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::Zstd: return COMPRESSION_ZSTD;
    case TiffCompression::Jpeg: return COMPRESSION_JPEG;
    case TiffCompression::PackBits: return COMPRESSION_PACKBITS;
    }
    return COMPRESSION_NONE;
}

// One libdeflate compressor per worker, made on first use.
struct Deflaters {
    std::vector<libdeflate_compressor*> byWorker;
    ~Deflaters()
    {
        for (libdeflate_compressor* c : byWorker)
            libdeflate_free_compressor(c);
    }
};

// A whole zlib stream, as a TIFF deflate strip is.
void deflateStrip(libdeflate_compressor* compressor, const uint8_t* data, size_t size, CompressedBytes& out)
{
    out.reserve(libdeflate_zlib_compress_bound(compressor, size));
    const size_t length = libdeflate_zlib_compress(compressor, data, size, out.data(), out.capacity());
    if (length == 0)
        throw EOutOfMemory(); // cannot happen within the bound
    out.setSize(length);
}

void zstdStrip(const uint8_t* data, size_t size, int level, CompressedBytes& out)
{
    out.reserve(ZSTD_compressBound(size));
    const size_t length = ZSTD_compress(out.data(), out.capacity(), data, size, level);
    if (ZSTD_isError(length))
        throw EOutOfMemory();
    out.setSize(length);
}

class TiffWriter final : public RowWriter {
public:
    TiffWriter(FileSink& sink, const RasterForm& form, const WriteSettings& settings)
        : form_(form), threads_(settings.threads ? settings.threads : coreCount())
    {
        compression_ = settings.tiffCompression.value_or(TiffCompression::Deflate);
        const PixelLayout& l = form.layout;
        const bool jpegable = l.bitsPerSample == 8 && l.kind == SampleKind::Unsigned
                              && (l.model == ColourModel::Grey || l.model == ColourModel::Rgb);
        if (compression_ == TiffCompression::Jpeg && !jpegable)
            throw EInvalidGraphic("TIFF's JPEG compression holds 8-bit grey and RGB only, not "
                                  + describeLayout(l));
        if (!TIFFIsCODECConfigured(schemeOf(compression_)))
            throw EInvalidGraphic(std::string("TIFF: this build cannot write ") + tiffCompressionName(compression_)
                                  + " compression");
        level_ = settings.level.value_or(kDefaultZstdLevel);
        fastDeflate_ = compression_ == TiffCompression::Deflate && !settings.level;
        const bool big = settings.bigTiff || form.pixelBytes() >= kClassicLimit;
        handle_ = createTiffHandle(sink, big);
        if (!handle_->tif)
            fail();
        TIFF* tif = handle_->tif;

        packed_ = packedRowBytes(form);
        // Strips of about 256 KiB for the schemes compressed here (larger
        // strips compress a little better and cost fewer seeks), 64 KiB for
        // libtiff's; JPEG needs whole 16-row blocks.
        const size_t stripTarget = parallelScheme() ? size_t(256) << 10 : size_t(64) << 10;
        rowsPerStrip_ = uint32_t(std::clamp<size_t>(stripTarget / packed_, 1, form.height));
        if (compression_ == TiffCompression::Jpeg)
            rowsPerStrip_ = std::max<uint32_t>(16, rowsPerStrip_ / 16 * 16);
        stripsPerBatch_ = uint32_t(std::max<size_t>(1, kBatchBytes / (packed_ * rowsPerStrip_)));
        // Rows of whole-byte samples are the file's rows as they are: whole
        // strips of them go to the compressor straight from the caller.
        direct_ = parallelScheme() && form.layout.bitsPerSample >= 8 && packed_ == form.rowBytes();

        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, form.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, form.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(l.channels()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(l.bitsPerSample));
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                     uint16_t(l.kind == SampleKind::Float ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, schemeOf(compression_));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip_);
        uint16_t photometric = PHOTOMETRIC_MINISBLACK;
        if (l.model == ColourModel::Rgb || l.model == ColourModel::Rgba)
            photometric = PHOTOMETRIC_RGB;
        if (l.model == ColourModel::Palette)
            photometric = PHOTOMETRIC_PALETTE;
        if (compression_ == TiffCompression::Jpeg && l.model == ColourModel::Rgb)
            photometric = PHOTOMETRIC_YCBCR;
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
        if (hasAlpha(l.model)) {
            const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        }
        if (l.model == ColourModel::Palette) {
            const size_t entries = size_t(1) << l.bitsPerSample;
            std::vector<uint16_t> red(entries), green(entries), blue(entries);
            for (size_t i = 0; i < std::min(entries, form.palette.size()); ++i) {
                red[i] = form.palette[i].red;
                green[i] = form.palette[i].green;
                blue[i] = form.palette[i].blue;
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        }
        if (compression_ == TiffCompression::Jpeg) {
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, settings.quality.value_or(kDefaultJpegQuality));
            if (photometric == PHOTOMETRIC_YCBCR)
                TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        const ColourDescription colour = colourHeldBy(FileKind::Tiff, settings.colour);
        if (colour.iccProfile)
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(colour.iccProfile->size()), colour.iccProfile->data());
        if (handle_->reports.error)
            fail();
        // Every row is packed into it before its strip is read.
        batch_.allocateUninitialised(size_t(stripsPerBatch_) * rowsPerStrip_ * packed_);
    }

    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        const uint32_t batchRows = stripsPerBatch_ * rowsPerStrip_;
        uint32_t i = 0;
        while (i < count) {
            if (direct_ && pending_ == 0 && stride == packed_ && count - i >= rowsPerStrip_) {
                // A batch's worth at a time: a whole picture handed over at
                // once is not held compressed in memory.
                const uint32_t strips = std::min((count - i) / rowsPerStrip_, stripsPerBatch_);
                compressStrips(rows + size_t(i) * stride, strips, strips * rowsPerStrip_);
                i += strips * rowsPerStrip_;
                continue;
            }
            packRow(form_, rows + size_t(i) * stride, batch_.data() + size_t(pending_) * packed_, false);
            ++i;
            // A strip completed in the batch leaves it at once when the
            // caller's rows can go on straight from where they are.
            if (++pending_ == batchRows || (direct_ && pending_ % rowsPerStrip_ == 0))
                flushBatch();
        }
        written_ += count;
    }

    uint32_t rowMultiple() const override { return rowsPerStrip_; }

    void finish() override
    {
        if (written_ != form_.height)
            throw Exception("TIFF writer: not every row was given");
        flushBatch();
        if (!TIFFWriteDirectory(handle_->tif) || handle_->reports.error)
            fail();
        TIFFCleanup(handle_->tif);
        handle_->tif = nullptr;
    }

private:
    bool parallelScheme() const
    {
        return compression_ == TiffCompression::Deflate || compression_ == TiffCompression::Zstd;
    }

    [[noreturn]] void fail() const
    {
        if (handle_->reports.pending)
            std::rethrow_exception(handle_->reports.pending);
        if (handle_->reports.firstError.find("emory") != std::string::npos)
            throw EOutOfMemory();
        throw EWriteError();
    }

    void flushBatch()
    {
        if (pending_ == 0)
            return;
        compressStrips(batch_.data(), (pending_ + rowsPerStrip_ - 1) / rowsPerStrip_, pending_);
        pending_ = 0;
    }

    // `rows` packed rows, rowsPerStrip_ to a strip (the last may have fewer),
    // as the next `strips` strips of the file.
    void compressStrips(const uint8_t* data, uint32_t strips, uint32_t rows)
    {
        TIFF* tif = handle_->tif;
        auto stripRows = [&](uint32_t s) { return std::min(rowsPerStrip_, rows - s * rowsPerStrip_); };
        auto stripData = [&](uint32_t s) { return data + size_t(s) * rowsPerStrip_ * packed_; };
        if (parallelScheme()) {
            if (compressed_.size() < strips)
                compressed_.resize(strips);
            deflaters_.byWorker.resize(threads_, nullptr);
            parallelFor(strips, threads_, [&](int64_t s, unsigned worker) {
                const size_t size = size_t(stripRows(uint32_t(s))) * packed_;
                CompressedBytes& out = compressed_[size_t(s)];
                if (compression_ == TiffCompression::Zstd) {
                    zstdStrip(stripData(uint32_t(s)), size, level_, out);
                    return;
                }
                if (fastDeflate_) {
                    fastZlibStream(stripData(uint32_t(s)), size, out);
                    return;
                }
                libdeflate_compressor*& compressor = deflaters_.byWorker[worker];
                if (!compressor && !(compressor = libdeflate_alloc_compressor(level_)))
                    throw EOutOfMemory();
                deflateStrip(compressor, stripData(uint32_t(s)), size, out);
            });
            for (uint32_t s = 0; s < strips; ++s)
                if (TIFFWriteRawStrip(tif, nextStrip_ + s, compressed_[s].data(), tmsize_t(compressed_[s].size())) < 0)
                    fail();
        } else {
            // Only the batch comes here (rows go straight from the caller
            // only for the schemes above): libtiff may work on it in place.
            for (uint32_t s = 0; s < strips; ++s)
                if (TIFFWriteEncodedStrip(tif, nextStrip_ + s, const_cast<uint8_t*>(stripData(s)),
                                          tmsize_t(size_t(stripRows(s)) * packed_))
                    < 0)
                    fail();
        }
        if (handle_->reports.error)
            fail();
        nextStrip_ += strips;
    }

    RasterForm form_;
    unsigned threads_;
    TiffCompression compression_ = TiffCompression::Deflate;
    int level_ = kDefaultZstdLevel; // libdeflate's or zstd's
    bool fastDeflate_ = false;
    std::unique_ptr<TiffWriteHandle> handle_;
    size_t packed_ = 0;
    uint32_t rowsPerStrip_ = 1;
    uint32_t stripsPerBatch_ = 1;
    uint32_t pending_ = 0;
    uint32_t written_ = 0;
    uint32_t nextStrip_ = 0;
    bool direct_ = false; // whole strips compressed straight from the caller's rows
    PixelBuffer batch_;
    std::vector<CompressedBytes> compressed_; // kept from band to band
    Deflaters deflaters_;
};

} // namespace

std::unique_ptr<RowWriter> startTiff(FileSink& sink, const RasterForm& form, const WriteSettings& settings)
{
    return std::make_unique<TiffWriter>(sink, form, settings);
}

} // namespace gyrelle::imagefiles
