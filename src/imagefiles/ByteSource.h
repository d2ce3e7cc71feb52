#pragma once
// Where a reader takes a file's bytes from: a regular file on disk (read in
// place, never whole in memory) or bytes already in memory (tests, fuzzers).
#include "platform/FileBytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace gyrelle::imagefiles {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Up to `length` bytes from `offset`; fewer only at the end. May raise
    // "Erreur de lecture du flux".
    virtual size_t readAt(uint64_t offset, uint8_t* into, size_t length) = 0;
    // The file's name, for a library that must open the file itself
    // (cfitsio); nothing for bytes in memory.
    virtual const std::string* fileName() const { return nullptr; }
};

// Opens a regular file ("Impossible d'ouvrir le fichier NAME" otherwise).
std::unique_ptr<ByteSource> fileSource(const std::string& fileName);
// The bytes stay the caller's and must outlive the source.
std::unique_ptr<ByteSource> memorySource(const uint8_t* data, size_t size);

} // namespace gyrelle::imagefiles
