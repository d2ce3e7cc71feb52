#pragma once
// What the fuzz targets share: the check of a promise, whose file and line go
// to the log before the stop, and a sink that keeps what a writer writes.
#include "platform/AtomicFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gyrelle::fuzzing {

inline void check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (!ok) {
        std::fprintf(stderr, "%s:%d: promise broken\n", file, line);
        std::abort();
    }
}

class MemorySink final : public FileSink {
public:
    void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
    void overwrite(uint64_t offset, const uint8_t* data, size_t size) override
    {
        check(offset + size <= bytes.size());
        std::memcpy(bytes.data() + offset, data, size);
    }
    std::vector<uint8_t> bytes;
};

} // namespace gyrelle::fuzzing
