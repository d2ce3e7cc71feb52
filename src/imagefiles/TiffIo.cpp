/*
 * Lets libtiff read from a ByteSource and write to a FileSink through client callbacks. Each open
 * call builds a handle on the heap and gives libtiff its address, and the callbacks keep their
 * file position and their reports in it. Exceptions from the source or sink are caught in the
 * callbacks and stored, and libtiff sees only a failed result; the caller then looks in the
 * reports and can raise the stored exception again. The source or sink must outlive the handle.
 */
#include "imagefiles/TiffIo.h"

#include "platform/AtomicFile.h"
#include "platform/PictureBudget.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

// Reports of calls that have no handle to speak of go nowhere either.
void silenceLibtiff()
{
    // The global handlers belong to the whole process, so they are set just once, even when
    // several threads open files.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

int onError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto* reports = static_cast<TiffReports*>(user);
    // Only the first message is kept, cut to 255 characters; later ones often just follow from it.
    if (!reports->error) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        reports->firstError = text;
    }
    reports->error = true;
    return 1; // handled: nothing for the global handler
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Needed only during the open call, so it can be a local there. The reports it points libtiff to
// must last as long as the TIFF handle, which is why they live inside the read or write handle.
struct Options {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    explicit Options(TiffReports& reports)
    {
        TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &reports);
        TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &reports);
        // No single allocation beyond what a picture may take: a directory
        // can declare strips or tags of any size.
        TIFFOpenOptionsSetMaxSingleMemAlloc(
            options, tmsize_t(std::min<uint64_t>(pictureAllocationLimit(64), uint64_t(INT64_MAX))));
    }
    ~Options() { TIFFOpenOptionsFree(options); }
};

// ---- reading ----

tmsize_t readProc(thandle_t h, void* into, tmsize_t size)
{
    auto* handle = static_cast<TiffReadHandle*>(h);
    if (size <= 0)
        return 0;
    size_t got = 0;
    try {
        got = handle->source->readAt(handle->offset, static_cast<uint8_t*>(into), size_t(size));
    } catch (...) {
        // An exception must not unwind through libtiff's C frames, so it is kept here and -1
        // reports the failure.
        handle->reports.readFailed = true;
        if (!handle->reports.pending)
            handle->reports.pending = std::current_exception();
        return -1;
    }
    // Running out of bytes is not an exception: it is flagged, and libtiff gets the smaller count.
    if (got < size_t(size))
        handle->reports.shortRead = true;
    handle->offset += got;
    return tmsize_t(got);
}

tmsize_t noWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekRead(thandle_t h, toff_t offset, int whence)
{
    auto* handle = static_cast<TiffReadHandle*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = handle->offset;
    else if (whence == SEEK_END)
        base = handle->source->size();
    // The offset is unsigned, so a backward seek arrives as a huge number and the sum wraps to the
    // right place: from 100, a seek of -8 gives 92.
    handle->offset = base + offset;
    return handle->offset;
}

// The source and the sink belong to the caller, so closing the TIFF leaves them open.
int closeNothing(thandle_t) { return 0; }

toff_t sizeRead(thandle_t h) { return static_cast<TiffReadHandle*>(h)->source->size(); }

// Zero tells libtiff that no mapping exists, so it goes through the read callback.
int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

// ---- writing ----

tmsize_t noRead(thandle_t, void*, tmsize_t) { return -1; }

tmsize_t writeProc(thandle_t h, void* from, tmsize_t size)
{
    auto* handle = static_cast<TiffWriteHandle*>(h);
    if (size <= 0)
        return 0;
    const auto* data = static_cast<const uint8_t*>(from);
    size_t left = size_t(size);
    try {
        // A hole libtiff left (it aligns its directory to a word) is zeros.
        static const uint8_t zeros[16] = {};
        // Appending works only at the sink's end, so a gap is filled first: with end at 101 and
        // offset at 102, one zero byte is written.
        while (handle->offset > handle->end) {
            const size_t n = size_t(std::min<uint64_t>(sizeof zeros, handle->offset - handle->end));
            handle->sink->write(zeros, n);
            handle->end += n;
        }
        // A write may straddle the end. With end at 200, 30 bytes at offset 190 overwrite 10 and
        // append 20, leaving both at 220.
        if (handle->offset < handle->end) {
            const size_t n = size_t(std::min<uint64_t>(left, handle->end - handle->offset));
            handle->sink->overwrite(handle->offset, data, n);
            handle->offset += n;
            data += n;
            left -= n;
        }
        if (left > 0) {
            handle->sink->write(data, left);
            handle->offset += left;
            handle->end += left;
        }
    } catch (...) {
        handle->reports.writeFailed = true;
        if (!handle->reports.pending)
            handle->reports.pending = std::current_exception();
        return -1;
    }
    return size;
}

toff_t seekWrite(thandle_t h, toff_t offset, int whence)
{
    auto* handle = static_cast<TiffWriteHandle*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = handle->offset;
    else if (whence == SEEK_END)
        base = handle->end;
    handle->offset = base + offset;
    return handle->offset;
}

// The size is the end reached, not the current offset, which may have moved back into the header.
toff_t sizeWrite(thandle_t h) { return static_cast<TiffWriteHandle*>(h)->end; }

} // namespace

TiffReadHandle::~TiffReadHandle()
{
    if (tif)
        TIFFClose(tif);
}

std::unique_ptr<TiffReadHandle> openTiffHandle(ByteSource& source)
{
    silenceLibtiff();
    auto handle = std::make_unique<TiffReadHandle>();
    handle->source = &source;
    Options options(handle->reports);
    // "m": no memory mapping; the file is read where it lies, piece by piece.
    handle->tif = TIFFClientOpenExt("texture", "rm", handle.get(), readProc, noWrite, seekRead, closeNothing,
                                    sizeRead, noMap, noUnmap, options.options);
    // The handle is returned even when the open failed; callers must test tif before using it, and
    // the reports hold the reason.
    return handle;
}

TiffWriteHandle::~TiffWriteHandle()
{
    // A writer that closes the TIFF itself must set tif to null, or it would be freed twice.
    if (tif)
        TIFFCleanup(tif); // without writing: a finished file was closed by its writer
}

std::unique_ptr<TiffWriteHandle> createTiffHandle(FileSink& sink, bool bigTiff)
{
    silenceLibtiff();
    auto handle = std::make_unique<TiffWriteHandle>();
    handle->sink = &sink;
    Options options(handle->reports);
    handle->tif = TIFFClientOpenExt("output", bigTiff ? "w8" : "w", handle.get(), noRead, writeProc, seekWrite,
                                    closeNothing, sizeWrite, noMap, noUnmap, options.options);
    return handle;
}

} // namespace gyrelle::imagefiles
