#pragma once
// libtiff's handles over this program's byte sources and sinks, with its
// error and warning reports caught per handle: a report is remembered (its
// text never reaches the terminal) and the failed call's result tells the
// caller to look. libtiff returns from a failure, so no jump crosses C++ code.
#include "imagefiles/ByteSource.h"

#include <tiffio.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace gyrelle {
class FileSink;
}

namespace gyrelle::imagefiles {

// What a handle's callbacks saw.
struct TiffReports {
    bool error = false;
    bool readFailed = false;  // the system could not read the file
    bool writeFailed = false; // the sink could not take the bytes
    std::exception_ptr pending; // what the source or sink raised, to raise again
    bool shortRead = false;   // a read past the end of the file
    std::string firstError;   // libtiff's own text, kept for the fault's kind only
};

// A handle reading `source` (which must outlive it). nullptr when libtiff
// refuses the file; `reports` then tells why.
struct TiffReadHandle {
    ByteSource* source = nullptr;
    uint64_t offset = 0;
    TiffReports reports;
    TIFF* tif = nullptr;

    TiffReadHandle() = default;
    TiffReadHandle(const TiffReadHandle&) = delete;
    TiffReadHandle& operator=(const TiffReadHandle&) = delete;
    ~TiffReadHandle();
};
std::unique_ptr<TiffReadHandle> openTiffHandle(ByteSource& source);

// A handle writing into `sink`. libtiff writes the pixels in order and comes
// back only to put the directory's offset into the header; the sink takes
// the first by appending, the second by overwriting what it has written.
struct TiffWriteHandle {
    FileSink* sink = nullptr;
    uint64_t offset = 0; // where libtiff writes next
    uint64_t end = 0;    // bytes handed to the sink so far
    TiffReports reports;
    TIFF* tif = nullptr;

    TiffWriteHandle() = default;
    TiffWriteHandle(const TiffWriteHandle&) = delete;
    TiffWriteHandle& operator=(const TiffWriteHandle&) = delete;
    ~TiffWriteHandle();
};
std::unique_ptr<TiffWriteHandle> createTiffHandle(FileSink& sink, bool bigTiff);

} // namespace gyrelle::imagefiles
