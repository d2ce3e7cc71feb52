#pragma once
// OpenEXR's streams over this program's byte sources and file sinks, and the
// one translation of the library's exceptions into this program's messages.
#include "imagefiles/ByteSource.h"
#include "imagefiles/ImageForm.h"

#include <ImfIO.h>

#include <cstdint>
#include <exception>
#include <functional>

namespace gyrelle {
class FileSink;
}

namespace gyrelle::imagefiles {

// Reads a ByteSource at its own position, so that each thread may have one
// over the same source. A read that finds the end of the file first raises
// the library's end-of-file exception and is remembered: the file is then
// told truncated, not damaged.
class ExrInputStream final : public Imf::IStream {
public:
    explicit ExrInputStream(ByteSource& source);
    bool read(char c[], int n) override;
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override { position_ = position; }
    void clear() override {}

    uint64_t size() const { return size_; }
    bool endReached() const { return endReached_; }

private:
    ByteSource& source_;
    uint64_t size_;
    uint64_t position_ = 0;
    bool endReached_ = false;
};

// Writes to a FileSink, overwriting what was written for the offset tables
// the library places after the pixels. A failed write is kept as well as
// thrown: the library writes its offset tables from a destructor that
// swallows every exception, and rethrowFailure() raises it afterwards.
class ExrOutputStream final : public Imf::OStream {
public:
    explicit ExrOutputStream(FileSink& sink);
    void write(const char c[], int n) override;
    uint64_t tellp() override { return position_; }
    void seekp(uint64_t position) override { position_ = position; }

    void rethrowFailure() const;

private:
    FileSink& sink_;
    uint64_t position_ = 0;
    uint64_t end_ = 0;
    std::exception_ptr failure_;
};

// Scan lines in one chunk, as the format fixes them per compression.
int exrLinesPerChunk(ExrCompression c);

// Runs `work`, which calls the library, and raises what it throws in this
// program's words: its own exceptions as they are, running out of memory as
// EOutOfMemory, anything else as "EXR file is truncated" when `stream` met the
// end of the file, else as "EXR file is damaged (…)" with `damage` saying
// what was being read. The library's own texts never reach the user.
void exrGuarded(const ExrInputStream* stream, const char* damage, const std::function<void()>& work);

} // namespace gyrelle::imagefiles
