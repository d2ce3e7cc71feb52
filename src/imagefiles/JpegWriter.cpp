// JPEG out through libjpeg(-turbo), row by row into the sink. Its fatal
// errors leave error_exit by a long jump; every library call runs inside
// jpegGuarded, and what the sink raised is kept and raised again once the
// jump has landed.
#include "imagefiles/Codecs.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <exception>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

constexpr int kDefaultQuality = 75; // libjpeg's and GDAL's default

// State shared by the library's callbacks, which find it through client_data. The sink is borrowed
// and must outlive the writer.
struct JpegOut {
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump{};
    FileSink* sink = nullptr;
    std::exception_ptr pending;
    bool outOfMemory = false;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t(256) << 10);
};

JpegOut& outOf(j_common_ptr cinfo) { return *static_cast<JpegOut*>(cinfo->client_data); }

// The library requires that error_exit never returns, so this jumps to the setjmp of the guard now
// running. The message code is read first, because guard later picks the exception from it.
void onErrorExit(j_common_ptr cinfo)
{
    JpegOut& o = outOf(cinfo);
    if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY)
        o.outOfMemory = true;
    std::longjmp(o.jump, 1);
}

void onMessage(j_common_ptr, int) {}

void initDestination(j_compress_ptr cinfo)
{
    JpegOut& o = outOf(reinterpret_cast<j_common_ptr>(cinfo));
    o.destination.next_output_byte = o.buffer.data();
    o.destination.free_in_buffer = o.buffer.size();
}

// Hands `size` bytes to the sink; on failure keeps the exception and jumps.
void hand(j_compress_ptr cinfo, size_t size)
{
    JpegOut& o = outOf(reinterpret_cast<j_common_ptr>(cinfo));
    bool failed = false;
    try {
        o.sink->write(o.buffer.data(), size);
    } catch (...) {
        o.pending = std::current_exception();
        failed = true;
    }
    // The jump waits until the catch block has ended: leaving a handler by longjmp would skip the
    // end of its exception handling.
    if (failed)
        std::longjmp(o.jump, 1);
}

// The library calls this when the buffer is full and expects all of it to be written, whatever
// free_in_buffer says. Returning TRUE means output never suspends, so each jpeg_write_scanlines
// call can take its row.
boolean emptyOutput(j_compress_ptr cinfo)
{
    JpegOut& o = outOf(reinterpret_cast<j_common_ptr>(cinfo));
    hand(cinfo, o.buffer.size());
    o.destination.next_output_byte = o.buffer.data();
    o.destination.free_in_buffer = o.buffer.size();
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    JpegOut& o = outOf(reinterpret_cast<j_common_ptr>(cinfo));
    // Only the filled part goes out: with 262144 bytes of buffer and 262000 still free, 144 are
    // handed over.
    hand(cinfo, o.buffer.size() - o.destination.free_in_buffer);
}

template <typename Step>
bool jpegGuarded(JpegOut& o, Step&& step)
{
    // A jump is valid only while the frame that called setjmp is alive, so each guarded step arms
    // the buffer anew.
    if (setjmp(o.jump))
        return false;
    step();
    return true;
}

class JpegWriter final : public RowWriter {
public:
    JpegWriter(FileSink& sink, const RasterForm& form, const WriteSettings& settings) : form_(form)
    {
        out_.sink = &sink;
        c_.cinfo.err = jpeg_std_error(&out_.errors);
        out_.errors.error_exit = onErrorExit;
        out_.errors.emit_message = onMessage;
        c_.cinfo.client_data = &out_;
        jpeg_compress_struct* cinfo = &c_.cinfo;
        JpegOut* o = &out_;
        bool* created = &c_.created;
        const int quality = settings.quality.value_or(kDefaultQuality);
        // Any model but grey is fed as RGB, three bytes a pixel, so rows must already be in that
        // form.
        const bool grey = form.layout.model == ColourModel::Grey;
        const JDIMENSION width = form.width, height = form.height;
        // Held here, as the lambda below may own nothing.
        profile_ = colourHeldBy(FileKind::Jpeg, settings.colour).iccProfile.value_or(std::vector<uint8_t>{});
        const JOCTET* profile = profile_.data();
        const unsigned int profileSize = unsigned(profile_.size());
        // The captures are plain pointers and numbers, copied, so a jump out of the lambda skips
        // no destructor.
        guard([=] {
            jpeg_create_compress(cinfo);
            *created = true;
            cinfo->client_data = o;
            o->destination.init_destination = initDestination;
            o->destination.empty_output_buffer = emptyOutput;
            o->destination.term_destination = termDestination;
            cinfo->dest = &o->destination;
            cinfo->image_width = width;
            cinfo->image_height = height;
            cinfo->input_components = grey ? 1 : 3;
            cinfo->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
            // The defaults depend on in_color_space, so it is set before them; they also reset the
            // quantisation tables, so the quality comes after. TRUE keeps table entries within
            // baseline JPEG's 8 bits.
            jpeg_set_defaults(cinfo);
            jpeg_set_quality(cinfo, quality, TRUE);
            jpeg_start_compress(cinfo, TRUE);
            // The profile's markers must follow jpeg_start_compress and precede the first
            // scanline.
            if (profileSize > 0)
                jpeg_write_icc_profile(cinfo, profile, profileSize);
        });
    }

    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        jpeg_compress_struct* cinfo = &c_.cinfo;
        guard([=] {
            for (uint32_t i = 0; i < count; ++i) {
                // The library's row type is not const, though compressing only reads the samples.
                JSAMPROW row[1] = {const_cast<JSAMPLE*>(rows + size_t(i) * stride)};
                jpeg_write_scanlines(cinfo, row, 1);
            }
        });
    }

    void finish() override
    {
        // next_scanline counts the rows taken so far: 90 of 100 stops here with a clear message,
        // before the library raises its own error. Finishing then flushes the buffer through
        // termDestination.
        if (c_.cinfo.next_scanline != form_.height)
            throw Exception("JPEG writer: not every row was given");
        jpeg_compress_struct* cinfo = &c_.cinfo;
        guard([=] { jpeg_finish_compress(cinfo); });
    }

private:
    template <typename Step>
    void guard(Step&& step)
    {
        if (jpegGuarded(out_, step))
            return;
        // The sink's own exception comes first, as it says most about the cause; any other library
        // error becomes EWriteError.
        if (out_.pending)
            std::rethrow_exception(out_.pending);
        if (out_.outOfMemory)
            throw EOutOfMemory();
        throw EWriteError();
    }

    // As a member of its own it is destroyed even when the JpegWriter constructor throws, and
    // `created` keeps the destroy call off a struct never set up.
    struct Compressor {
        jpeg_compress_struct cinfo{};
        bool created = false;
        ~Compressor()
        {
            if (created)
                jpeg_destroy_compress(&cinfo);
        }
    };

    RasterForm form_;
    std::vector<uint8_t> profile_;
    JpegOut out_;
    // Declared after out_ so that it is destroyed first, while the error manager it points to
    // still exists.
    Compressor c_;
};

} // namespace

std::unique_ptr<RowWriter> startJpeg(FileSink& sink, const RasterForm& form, const WriteSettings& settings)
{
    return std::make_unique<JpegWriter>(sink, form, settings);
}

} // namespace gyrelle::imagefiles
