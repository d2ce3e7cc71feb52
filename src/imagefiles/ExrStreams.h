#pragma once
// OpenEXR's streams over this program's byte sources and file sinks, and the
// one translation of the library's exceptions into this program's messages.
#include "imagefiles/ByteSource.h"
#include "imagefiles/ImageForm.h"

#include <ImfIO.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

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

    // Where a header's attributes lie, as walked before the library parses
    // them: the library reads some attributes' values (a channel list) up to
    // a terminator of their own rather than to the size they declare, and a
    // value that lies about its end would set it reading sizes out of step,
    // allocating what they say. With the map, the stream holds it in step:
    // names and type names are read a byte at a time, a size where the walk
    // found it, a value within its own bytes; anything else is a damaged
    // header, raised before the library acts on what it read.
    struct Attribute {
        uint64_t start;     // its name's first byte
        uint64_t sizeField; // the 4 bytes of its size
        uint64_t end;       // past its value
    };
    void holdInStep(std::vector<Attribute> attributes) { attributes_ = std::move(attributes); }
    void releaseStep() { attributes_.clear(); }

private:
    void checkInStep(uint64_t position, size_t n) const;

    ByteSource& source_;
    uint64_t size_;
    uint64_t position_ = 0;
    bool endReached_ = false;
    std::vector<Attribute> attributes_; // in file order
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
