#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gyrelle {

// Where a file's content goes while it is written: buffered, so that callers
// may hand over small pieces (a header, one row) without a system call each.
class FileSink {
public:
    virtual void write(const uint8_t* data, size_t size) = 0;
    // Puts `size` bytes over bytes already written, from `offset` on, for
    // formats whose header points at something written after the pixels
    // (a TIFF's directory). offset + size must not pass what was written.
    virtual void overwrite(uint64_t offset, const uint8_t* data, size_t size) = 0;

protected:
    ~FileSink() = default;
};

// Writes what `produce` hands its sink to a new file in the target's folder
// and renames it over the target, so that neither a shortened file nor a
// destroyed older file is ever left behind. "Impossible de créer le fichier
// %s" when the file cannot be created or put in place, "Erreur d'écriture
// dans le flux" when writing fails; the temporary file is removed in both
// cases, and when `produce` itself throws (its exception then goes on).
void writeFileAtomically(const std::string& fileName, const std::function<void(FileSink&)>& produce);
void writeFileAtomically(const std::string& fileName, const std::vector<uint8_t>& bytes);

} // namespace gyrelle
