// PNG through libpng. libpng reports errors by a long jump out of its own
// functions; every libpng call that can fail runs inside pngGuarded, whose
// frame and the caller's lambda own nothing that needs destroying, and the
// fault is turned into an exception only once the jump has landed.
#include "imagefiles/Codecs.h"
#include "imagefiles/ImageFileError.h"
#include "imagefiles/PngWholeInflate.h"
#include "platform/PageWarming.h"
#include "platform/PictureBudget.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <algorithm>
#include <cstring>
#include <memory>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

// What libpng's callbacks learn, read back after a failed call.
struct PngFault {
    bool truncated = false;      // the file ended inside the picture
    bool readFailed = false;     // the system could not read the file
    bool outOfMemory = false;
    bool checksum = false;       // a CRC or Adler-32 mismatch
};

// The file read ahead in pieces of 256 KiB: libpng asks for a few bytes
// at a time (chunk headers, one IDAT at a time).
struct PngInput {
    ByteSource* source = nullptr;
    uint64_t position = 0; // of buffer[0] in the file
    size_t used = 0, filled = 0;
    std::unique_ptr<uint8_t[]> buffer{new uint8_t[kBufferSize]};
    PngFault fault;
    static constexpr size_t kBufferSize = size_t(256) << 10;

    // Copies up to `length` bytes; false when the system failed.
    bool take(uint8_t* into, size_t length, size_t& got) noexcept
    {
        got = 0;
        while (got < length) {
            if (used == filled) {
                position += filled;
                used = filled = 0;
                try {
                    filled = source->readAt(position, buffer.get(), kBufferSize);
                } catch (...) {
                    return false;
                }
                if (filled == 0)
                    return true;
            }
            const size_t n = std::min(length - got, filled - used);
            std::memcpy(into + got, buffer.get() + used, n);
            used += n;
            got += n;
        }
        return true;
    }
};

void onError(png_structp png, png_const_charp message)
{
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    if (message && (std::strstr(message, "CRC") || std::strstr(message, "checksum")))
        input->fault.checksum = true;
    if (message && std::strstr(message, "memory"))
        input->fault.outOfMemory = true;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// A chunk other than a profile holds no more than the file; a profile of a
// few MiB is already a large one.
constexpr uint64_t kLargestInflatedChunk = uint64_t(16) << 20;
// Chunks libpng keeps a list of (suggested palettes, unknown chunks): a file
// of tiny ones must not grow that list without end.
constexpr png_uint_32 kChunkCacheMax = 128;

uint64_t chunkAllocationLimit(uint64_t fileSize)
{
    const uint64_t limit = std::min(std::max(fileSize, kLargestInflatedChunk), pictureAllocationLimit(64));
    return std::min<uint64_t>(limit, PNG_SIZE_MAX);
}

void onRead(png_structp png, png_bytep data, size_t length)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    size_t got = 0;
    if (!input->take(data, length, got)) {
        input->fault.readFailed = true;
        png_error(png, "read");
    }
    if (got < length) {
        input->fault.truncated = true;
        png_error(png, "end of file");
    }
}

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A zlib stream inflated whole, unless it gives more than `limit` bytes or is
// broken. Never throws: it runs inside libpng's reading.
std::optional<std::vector<uint8_t>> inflateBounded(const uint8_t* data, size_t size, size_t limit) noexcept
{
    try {
        std::vector<uint8_t> out;
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return std::nullopt;
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(std::min<size_t>(size, 0xFFFFFFFFu));
        int status = Z_OK;
        while (status == Z_OK) {
            const size_t have = out.size();
            if (have > limit)
                break;
            out.resize(std::min(limit + 1, std::max<size_t>(have * 2, 4096)));
            z.next_out = out.data() + have;
            z.avail_out = uInt(out.size() - have);
            status = inflate(&z, Z_NO_FLUSH);
            out.resize(out.size() - z.avail_out);
            if (status == Z_BUF_ERROR && z.avail_out > 0)
                break; // the input ended before the stream did
        }
        inflateEnd(&z);
        if (status != Z_STREAM_END || out.size() > limit)
            return std::nullopt;
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

// The colour chunks taken as libpng reads the header, byte for byte as the
// file has them: libpng handles them as chunks it does not know, so it
// neither inflates a profile without bound nor makes gAMA and cHRM chunks up
// from an sRGB one. Chunks of the wrong length are left out, as are repeats.
int onColourChunk(png_structp png, png_unknown_chunkp chunk)
{
    auto* colour = static_cast<ColourDescription*>(png_get_user_chunk_ptr(png));
    const char* name = reinterpret_cast<const char*>(chunk->name);
    const uint8_t* data = chunk->data;
    const size_t size = chunk->size;
    // No colour chunk is empty; an empty one comes without its data at all.
    if (size == 0 || !data)
        return 1;
    if (std::memcmp(name, "gAMA", 4) == 0) {
        if (size == 4 && !colour->gamma && bigEndian32(data) != 0)
            colour->gamma = bigEndian32(data);
    } else if (std::memcmp(name, "cHRM", 4) == 0) {
        if (size == 32 && !colour->chromaticities) {
            uint32_t v[8];
            for (int i = 0; i < 8; ++i)
                v[i] = bigEndian32(data + 4 * i);
            colour->chromaticities = Chromaticities{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
        }
    } else if (std::memcmp(name, "sRGB", 4) == 0) {
        if (size == 1 && !colour->srgbIntent && data[0] <= 3)
            colour->srgbIntent = data[0];
    } else if (std::memcmp(name, "iCCP", 4) == 0) {
        // A name of 1 … 79 bytes, its NUL, the method (0: zlib), the stream.
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, std::min<size_t>(size, 80)));
        if (colour->iccProfile || !end || end == data || size_t(end - data) + 2 > size || end[1] != 0)
            return 1;
        const size_t streamAt = size_t(end - data) + 2;
        std::optional<std::vector<uint8_t>> profile =
            inflateBounded(data + streamAt, size - streamAt, kLargestIccProfile);
        // A profile starts with its own length.
        if (!profile || profile->size() < 132 || bigEndian32(profile->data()) != profile->size())
            return 1;
        try {
            colour->iccName.assign(reinterpret_cast<const char*>(data), size_t(end - data));
        } catch (...) {
            return 1;
        }
        colour->iccProfile = std::move(profile);
    } else {
        return 0; // any other chunk as libpng would treat it
    }
    return 1;
}

// Runs `step` under libpng's jump; false when libpng failed inside it.
// Nothing in this frame or in `step` may own a resource.
template <typename Step>
bool pngGuarded(png_structp png, Step&& step)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    step();
    return true;
}

class PngReader final : public ImageReader {
public:
    explicit PngReader(std::unique_ptr<ByteSource> source) : source_(std::move(source))
    {
        uint8_t signature[8] = {};
        if (source_->readAt(0, signature, 8) < 8 || png_sig_cmp(signature, 0, 8) != 0) {
            if (source_->size() < 8 && source_->size() > 0 && png_sig_cmp(signature, 0, size_t(source_->size())) == 0)
                failTruncated(FileKind::Png);
            failNotOfKind(FileKind::Png);
        }
        input_.source = source_.get();
        handles_.png = png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input_, onError, onWarning);
        if (!png_)
            throw EOutOfMemory();
        handles_.info = info_ = png_create_info_struct(png_);
        if (!info_)
            throw EOutOfMemory();
        png_set_read_fn(png_, &input_, onRead);
        // The format's own bound on the size; the budget decides the rest.
        png_set_user_limits(png_, 0x7FFFFFFF, 0x7FFFFFFF);
        // A chunk is held whole while libpng reads it, at the length it
        // declares: a 44-byte file may declare 2 GiB. So no chunk is held
        // beyond chunkAllocationLimit, which follows the file's size.
        png_set_chunk_malloc_max(png_, png_alloc_size_t(chunkAllocationLimit(source_->size())));
        // Text is not kept, so it is neither held nor inflated: libpng skips
        // it as it skips chunks it does not know (a zTXt of 200 KB can
        // inflate to 200 MB).
        static constexpr png_byte kSkipped[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0',
                                                'i', 'T', 'X', 't', '\0', 's', 'P', 'L', 'T', '\0'};
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kSkipped, int(sizeof kSkipped / 5));
        png_set_chunk_cache_max(png_, kChunkCacheMax);
        // The colour chunks come to onColourChunk as they stand, so that
        // libpng neither inflates a profile without bound nor makes up gAMA
        // and cHRM from an sRGB chunk.
        static const png_byte kColourChunks[] = "gAMA\0cHRM\0sRGB\0iCCP";
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kColourChunks, 4);
        png_set_read_user_chunk_fn(png_, &header_.colour, onColourChunk);

        png_structp png = png_;
        png_infop info = info_;
        if (!pngGuarded(png, [png, info] { png_read_info(png, info); }))
            fail();
        // Colour chunks belong before the pixels; one after them is skipped,
        // by the streaming reader as by the whole-file inflate.
        png_set_read_user_chunk_fn(png_, nullptr, nullptr);
        readForm();
    }

    Raster read() override
    {
        const bool whole = passes_ == 1 && header_.form.layout.bitsPerSample >= 8 && wholeInflateFits(*source_);
        Raster raster = Raster::uninitialised(header_.form, whole ? wholeInflateSpare(header_.form.height) : 0);
        // Inflating runs on one core; the other takes the picture's page
        // faults ahead of it.
        bool inflated = false;
        if (whole)
            FillWhileWarmingPages(raster.row(0), size_t(raster.form().pixelBytes()),
                                  [&] { inflated = inflateWholePng(*source_, raster); });
        if (inflated)
            return raster;
        png_structp png = png_;
        png_infop info = info_;
        const uint32_t height = raster.height();
        const int passes = passes_;
        Raster* r = &raster;
        bool ok = false;
        FillWhileWarmingPages(raster.row(0), passes == 1 ? size_t(raster.form().pixelBytes()) : 0, [&] {
            ok = pngGuarded(png, [png, info, height, passes, r] {
                for (int pass = 0; pass < passes; ++pass)
                    for (uint32_t y = 0; y < height; ++y)
                        png_read_row(png, r->row(y), nullptr);
                png_read_end(png, info);
            });
        });
        if (!ok)
            fail();
        return raster;
    }

    // Row by row into a band; an interlaced picture is whole before its
    // first row is final, so it is read as read() reads it.
    void readRows(const RowSink& sink) override
    {
        if (passes_ != 1)
            return ImageReader::readRows(sink);
        const RasterForm& form = header_.form;
        checkPixelLimit(form.width, form.height);
        if (form.width == 0 || form.height == 0)
            return;
        const size_t rowBytes = form.rowBytes();
        const uint32_t bandRows = uint32_t(std::clamp<size_t>((size_t(4) << 20) / rowBytes, 1, form.height));
        std::unique_ptr<uint8_t[]> band;
        try {
            band.reset(new uint8_t[size_t(bandRows) * rowBytes]);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
        png_structp png = png_;
        png_infop info = info_;
        for (uint32_t y = 0; y < form.height; y += bandRows) {
            const uint32_t count = std::min(bandRows, form.height - y);
            const bool last = y + count == form.height;
            uint8_t* rows = band.get();
            if (!pngGuarded(png, [png, info, rows, rowBytes, count, last] {
                    for (uint32_t i = 0; i < count; ++i)
                        png_read_row(png, rows + size_t(i) * rowBytes, nullptr);
                    if (last)
                        png_read_end(png, info);
                }))
                fail();
            sink(band.get(), rowBytes, y, count);
        }
    }

private:
    [[noreturn]] void fail()
    {
        const PngFault& f = input_.fault;
        if (f.readFailed)
            throw EReadError();
        if (f.outOfMemory)
            throw EOutOfMemory();
        if (f.truncated)
            failTruncated(FileKind::Png);
        if (f.checksum)
            failDamaged(FileKind::Png, "a checksum does not match");
        failDamaged(FileKind::Png, "its structure or compressed data is invalid");
    }

    void readForm()
    {
        png_uint_32 width = 0, height = 0;
        int depth = 0, colourType = 0, interlace = 0;
        png_get_IHDR(png_, info_, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
        RasterForm& form = header_.form;
        form.width = width;
        form.height = height;
        form.layout.bitsPerSample = depth;
        form.layout.kind = SampleKind::Unsigned;
        switch (colourType) {
        case PNG_COLOR_TYPE_GRAY: form.layout.model = ColourModel::Grey; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: form.layout.model = ColourModel::GreyAlpha; break;
        case PNG_COLOR_TYPE_RGB: form.layout.model = ColourModel::Rgb; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: form.layout.model = ColourModel::Rgba; break;
        case PNG_COLOR_TYPE_PALETTE: form.layout.model = ColourModel::Palette; break;
        default: failDamaged(FileKind::Png, "unknown colour type");
        }
        if (colourType == PNG_COLOR_TYPE_PALETTE) {
            png_colorp colours = nullptr;
            int count = 0;
            if (!png_get_PLTE(png_, info_, &colours, &count) || count < 1)
                failDamaged(FileKind::Png, "a palette picture without palette");
            png_bytep alphas = nullptr;
            int alphaCount = 0;
            png_get_tRNS(png_, info_, &alphas, &alphaCount, nullptr);
            for (int i = 0; i < count; ++i) {
                PaletteEntry e;
                e.red = uint16_t(colours[i].red * 257);
                e.green = uint16_t(colours[i].green * 257);
                e.blue = uint16_t(colours[i].blue * 257);
                e.alpha = uint16_t((i < alphaCount && alphas ? alphas[i] : 255) * 257);
                form.palette.push_back(e);
            }
        } else {
            png_color_16p colour = nullptr;
            if (png_get_tRNS(png_, info_, nullptr, nullptr, &colour) && colour) {
                if (colourType == PNG_COLOR_TYPE_GRAY)
                    form.transparentColour = std::vector<uint16_t>{colour->gray};
                else if (colourType == PNG_COLOR_TYPE_RGB)
                    form.transparentColour = std::vector<uint16_t>{colour->red, colour->green, colour->blue};
            }
        }
        // Samples as the raster holds them: 16-bit in the machine's order,
        // narrow ones one per byte and unscaled.
        if (depth == 16)
            png_set_swap(png_);
        if (depth < 8)
            png_set_packing(png_);
        passes_ = interlace == PNG_INTERLACE_NONE ? 1 : png_set_interlace_handling(png_);
        png_structp png = png_;
        png_infop info = info_;
        if (!pngGuarded(png, [png, info] { png_read_update_info(png, info); }))
            fail();
    }

    // Destroyed also when the constructor fails part-way.
    struct Handles {
        png_structp png = nullptr;
        png_infop info = nullptr;
        ~Handles()
        {
            if (png)
                png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        }
    };

    std::unique_ptr<ByteSource> source_;
    PngInput input_;
    Handles handles_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    int passes_ = 1;
};

} // namespace

std::unique_ptr<ImageReader> openPng(std::unique_ptr<ByteSource> source)
{
    return std::make_unique<PngReader>(std::move(source));
}

} // namespace gyrelle::imagefiles
