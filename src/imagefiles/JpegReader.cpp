// JPEG through libjpeg(-turbo). Its fatal errors leave by a long jump from
// error_exit; every call that can fail runs inside jpegGuarded, whose frame
// and lambdas own nothing that needs destroying. Warnings that mean the data
// ran out or is broken (the library would go on and fill the rest with grey)
// are faults here.
#include "imagefiles/Codecs.h"
#include "imagefiles/ImageFileError.h"
#include "imagefiles/RasterBudget.h"
#include "platform/PageWarming.h"
#include "platform/PictureBudget.h"

#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

struct JpegFault {
    bool truncated = false;
    bool broken = false; // entropy-coded data that does not decode
    bool readFailed = false;
    bool outOfMemory = false;
    bool tooManyScans = false;
    int code = 0;        // the library's message code of a fatal error
};

// An ICC profile's pieces, each an APP2 marker ("ICC_PROFILE", a NUL, its
// number from 1, how many), kept as the header is read.
struct ProfilePieces {
    std::vector<std::vector<uint8_t>> pieces; // by number − 1
    std::vector<bool> seen;
    size_t bytes = 0;
    bool broken = false; // a piece numbered wrongly, twice, or past the bound
};

struct JpegContext {
    ProfilePieces profile;
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    int maxScans = 0;
    std::jmp_buf jump{};
    JpegFault fault;
    ByteSource* file = nullptr;
    uint64_t position = 0;
    std::unique_ptr<uint8_t[]> buffer{new uint8_t[kBufferSize]};
    static constexpr size_t kBufferSize = size_t(256) << 10;
};

JpegContext& contextOf(j_common_ptr cinfo) { return *static_cast<JpegContext*>(cinfo->client_data); }

void onErrorExit(j_common_ptr cinfo)
{
    JpegContext& c = contextOf(cinfo);
    c.fault.code = cinfo->err->msg_code;
    if (c.fault.code == JERR_OUT_OF_MEMORY || c.fault.code == JERR_NO_BACKING_STORE)
        c.fault.outOfMemory = true;
    std::longjmp(c.jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    JpegContext& c = contextOf(cinfo);
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF)
        c.fault.truncated = true;
    else if (code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC || code == JWRN_NOT_SEQUENTIAL
             || code == JWRN_BOGUS_PROGRESSION)
        c.fault.broken = true;
    // A fault that the library would paper over ends the decoding here.
    if (c.fault.truncated || c.fault.broken)
        std::longjmp(c.jump, 1);
}

void onOutput(j_common_ptr) {}

// Called before each step of reading the input. Every scan of a progressive
// or multi-scan file is a pass over all its coefficients, and nothing bounds
// their number: a small file can repeat one scan tens of thousands of times.
void onProgress(j_common_ptr cinfo)
{
    JpegContext& c = contextOf(cinfo);
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > c.maxScans) {
        c.fault.tooManyScans = true;
        std::longjmp(c.jump, 1);
    }
}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    JpegContext& c = contextOf(reinterpret_cast<j_common_ptr>(cinfo));
    size_t got = 0;
    bool failed = false;
    try {
        got = c.file->readAt(c.position, c.buffer.get(), JpegContext::kBufferSize);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        c.fault.readFailed = true;
        std::longjmp(c.jump, 1);
    }
    if (got == 0) {
        c.fault.truncated = true;
        std::longjmp(c.jump, 1);
    }
    c.position += got;
    c.source.next_input_byte = c.buffer.get();
    c.source.bytes_in_buffer = got;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    JpegContext& c = contextOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (count <= 0)
        return;
    size_t n = size_t(count);
    if (n <= c.source.bytes_in_buffer) {
        c.source.next_input_byte += n;
        c.source.bytes_in_buffer -= n;
        return;
    }
    n -= c.source.bytes_in_buffer;
    c.source.bytes_in_buffer = 0;
    c.position += n;
}

void termSource(j_decompress_ptr) {}

// The source never suspends: fillInput fills the buffer or jumps out.
uint8_t nextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0)
        src->fill_input_buffer(cinfo);
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

void takeBytes(j_decompress_ptr cinfo, uint8_t* into, size_t count)
{
    jpeg_source_mgr* src = cinfo->src;
    while (count > 0) {
        if (src->bytes_in_buffer == 0)
            src->fill_input_buffer(cinfo);
        const size_t n = std::min(count, src->bytes_in_buffer);
        std::memcpy(into, src->next_input_byte, n);
        src->next_input_byte += n;
        src->bytes_in_buffer -= n;
        into += n;
        count -= n;
    }
}

// Each APP2 marker as it comes: a profile's piece is kept, anything else
// skipped. Not libjpeg's saving of markers, which keeps every APP2 marker
// whole, however many a file holds: here no more than kLargestIccProfile is
// kept. Owns nothing across a jump; allocates outside any.
boolean onApp2(j_decompress_ptr cinfo)
{
    ProfilePieces& p = contextOf(reinterpret_cast<j_common_ptr>(cinfo)).profile;
    size_t length = size_t(nextByte(cinfo)) << 8;
    length |= nextByte(cinfo);
    length = length >= 2 ? length - 2 : 0;
    uint8_t head[14];
    size_t got = 0;
    while (got < sizeof head && got < length)
        head[got++] = nextByte(cinfo);
    const size_t rest = length - got;
    static const char kIcc[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    if (got == sizeof head && std::memcmp(head, kIcc, 12) == 0 && !p.broken) {
        const unsigned number = head[12], count = head[13];
        bool keep = false;
        if (number >= 1 && number <= count && (p.pieces.empty() || p.pieces.size() == count)
            && p.bytes + rest <= kLargestIccProfile) {
            try {
                p.pieces.resize(count);
                p.seen.resize(count);
                keep = !p.seen[number - 1];
                if (keep)
                    p.pieces[number - 1].resize(rest);
            } catch (...) {
                keep = false;
            }
        }
        if (keep) {
            p.seen[number - 1] = true;
            p.bytes += rest;
            takeBytes(cinfo, p.pieces[number - 1].data(), rest);
            return TRUE;
        }
        p.broken = true;
    }
    if (rest > 0)
        cinfo->src->skip_input_data(cinfo, long(rest));
    return TRUE;
}

// The profile of whole pieces, each once; none otherwise.
std::optional<std::vector<uint8_t>> profileOf(ProfilePieces& p)
{
    if (p.broken || p.pieces.empty() || p.bytes == 0
        || std::find(p.seen.begin(), p.seen.end(), false) != p.seen.end())
        return std::nullopt;
    std::vector<uint8_t> profile;
    profile.reserve(p.bytes);
    for (const std::vector<uint8_t>& piece : p.pieces)
        profile.insert(profile.end(), piece.begin(), piece.end());
    p = ProfilePieces{};
    return profile;
}

template <typename Step>
bool jpegGuarded(JpegContext& c, Step&& step)
{
    if (setjmp(c.jump))
        return false;
    step();
    return true;
}

class JpegReader final : public ImageReader {
public:
    explicit JpegReader(std::unique_ptr<ByteSource> source) : file_(std::move(source))
    {
        uint8_t start[3] = {};
        if (file_->readAt(0, start, 3) < 3 || start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF) {
            if (file_->size() > 0 && file_->size() < 3 && start[0] == 0xFF)
                failTruncated(FileKind::Jpeg);
            failNotOfKind(FileKind::Jpeg);
        }
        c_.file = file_.get();
        c_.maxScans = maxJpegScans();
        c_.progress.progress_monitor = onProgress;
        cinfo_.err = jpeg_std_error(&c_.errors);
        c_.errors.error_exit = onErrorExit;
        c_.errors.emit_message = onMessage;
        c_.errors.output_message = onOutput;
        cinfo_.client_data = &c_;
        jpeg_decompress_struct* cinfo = &cinfo_;
        JpegContext* c = &c_;
        if (!jpegGuarded(c_, [cinfo, c] {
                jpeg_create_decompress(cinfo);
                cinfo->client_data = c;
                c->source.init_source = initSource;
                c->source.fill_input_buffer = fillInput;
                c->source.skip_input_data = skipInput;
                c->source.resync_to_restart = jpeg_resync_to_restart;
                c->source.term_source = termSource;
                cinfo->src = &c->source;
                cinfo->progress = &c->progress;
                // The whole-picture buffers of a progressive or multi-scan
                // file come out of this allowance; beyond it the library
                // stops (it has no backing store) instead of taking what the
                // machine does not have.
                cinfo->mem->max_memory_to_use =
                    long(std::min<uint64_t>(pictureAllocationLimit(64), uint64_t(LONG_MAX)));
            })) {
            fail();
        }
        created_ = true;
        // APP2 markers may carry an ICC profile in pieces.
        if (!jpegGuarded(c_, [cinfo] {
                jpeg_set_marker_processor(cinfo, JPEG_APP0 + 2, onApp2);
                jpeg_read_header(cinfo, TRUE);
            }))
            fail();
        header_.colour.iccProfile = profileOf(c_.profile);

        header_.kind = FileKind::Jpeg;
        RasterForm& form = header_.form;
        form.width = cinfo_.image_width;
        form.height = cinfo_.image_height;
        form.layout.bitsPerSample = 8;
        form.layout.kind = SampleKind::Unsigned;
        if (cinfo_.data_precision != 8)
            failUnsupported(FileKind::Jpeg, std::to_string(cinfo_.data_precision) + "-bit samples");
        switch (cinfo_.jpeg_color_space) {
        case JCS_GRAYSCALE:
            form.layout.model = ColourModel::Grey;
            cinfo_.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_YCbCr:
        case JCS_RGB:
            form.layout.model = ColourModel::Rgb;
            cinfo_.out_color_space = JCS_RGB;
            break;
        case JCS_CMYK: failUnsupported(FileKind::Jpeg, "colour space CMYK");
        case JCS_YCCK: failUnsupported(FileKind::Jpeg, "colour space YCCK (CMYK)");
        default:
            failUnsupported(FileKind::Jpeg, "colour space with " + std::to_string(cinfo_.num_components)
                                                + " components");
        }
    }

    Raster read() override
    {
        Raster raster = Raster::uninitialised(header_.form);
        jpeg_decompress_struct* cinfo = &cinfo_;
        Raster* r = &raster;
        // The decoder runs on one core; the other takes the picture's page
        // faults ahead of it.
        bool ok = false;
        FillWhileWarmingPages(raster.row(0), size_t(raster.form().pixelBytes()), [&] {
            ok = jpegGuarded(c_, [cinfo, r] {
                jpeg_start_decompress(cinfo);
                while (cinfo->output_scanline < cinfo->output_height) {
                    JSAMPROW rows[1] = {r->row(cinfo->output_scanline)};
                    jpeg_read_scanlines(cinfo, rows, 1);
                }
                jpeg_finish_decompress(cinfo);
            });
        });
        if (!ok)
            fail();
        return raster;
    }

    // Scanlines into a band (a progressive file's coefficients are still
    // held whole by the library, within its allowance).
    void readRows(const RowSink& sink) override
    {
        const RasterForm& form = header_.form;
        checkPixelLimit(form.width, form.height);
        const size_t rowBytes = form.rowBytes();
        const uint32_t bandRows = uint32_t(std::clamp<size_t>((size_t(4) << 20) / std::max<size_t>(rowBytes, 1), 1,
                                                              std::max<uint32_t>(form.height, 1)));
        std::unique_ptr<uint8_t[]> band;
        try {
            band.reset(new uint8_t[size_t(bandRows) * rowBytes]);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
        jpeg_decompress_struct* cinfo = &cinfo_;
        if (!jpegGuarded(c_, [cinfo] { jpeg_start_decompress(cinfo); }))
            fail();
        for (uint32_t y = 0; y < form.height; y += bandRows) {
            const uint32_t count = std::min(bandRows, form.height - y);
            uint8_t* rows = band.get();
            if (!jpegGuarded(c_, [cinfo, rows, rowBytes, count] {
                    for (uint32_t i = 0; i < count;) {
                        JSAMPROW row[1] = {rows + size_t(i) * rowBytes};
                        i += jpeg_read_scanlines(cinfo, row, 1);
                    }
                }))
                fail();
            sink(band.get(), rowBytes, y, count);
        }
        if (!jpegGuarded(c_, [cinfo] { jpeg_finish_decompress(cinfo); }))
            fail();
    }

private:
    [[noreturn]] void fail()
    {
        const JpegFault& f = c_.fault;
        if (f.readFailed)
            throw EReadError();
        if (f.outOfMemory)
            throw EOutOfMemory();
        if (f.truncated)
            failTruncated(FileKind::Jpeg);
        if (f.tooManyScans)
            throw EInvalidGraphic("JPEG file has more than " + std::to_string(c_.maxScans)
                                  + " scans, more than any picture needs");
        if (f.code == JERR_IMAGE_TOO_BIG || f.code == JERR_WIDTH_OVERFLOW)
            failUnsupported(FileKind::Jpeg, "picture size");
        if (f.code == JERR_BAD_PRECISION)
            failUnsupported(FileKind::Jpeg, "sample precision");
        failDamaged(FileKind::Jpeg, "its markers or compressed data are invalid");
    }

    // Destroyed also when the constructor fails part-way.
    struct Decompressor {
        jpeg_decompress_struct cinfo{};
        bool created = false;
        ~Decompressor()
        {
            if (created)
                jpeg_destroy_decompress(&cinfo);
        }
    };

    std::unique_ptr<ByteSource> file_;
    JpegContext c_;
    Decompressor d_;
    jpeg_decompress_struct& cinfo_ = d_.cinfo;
    bool& created_ = d_.created;
};

} // namespace

std::unique_ptr<ImageReader> openJpeg(std::unique_ptr<ByteSource> source)
{
    return std::make_unique<JpegReader>(std::move(source));
}

} // namespace gyrelle::imagefiles
