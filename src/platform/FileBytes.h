#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gyrelle {

// A regular file opened for reading, its descriptor returned and its size
// set; "Impossible d'ouvrir le fichier %s" (with the name as passed) when it
// cannot be opened or is not a regular file (a folder, a FIFO, a device),
// at once, without waiting on a FIFO.
int openRegularFile(const std::string& fileName, uint64_t& size);

// The whole content of a file. "Impossible d'ouvrir le fichier %s" (with the
// name as passed) when it cannot be opened or is not a regular file;
// "Erreur de lecture du flux" when reading fails part-way.
std::vector<uint8_t> readFileBytes(const std::string& fileName);

// A regular file open for reading, for readers that place its parts straight
// where they belong. Opening fails as readFileBytes does.
class InputFile {
public:
    explicit InputFile(const std::string& fileName);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    uint64_t size() const { return size_; } // when opened

    // Up to `length` bytes from `offset`; fewer only at the end of the file.
    // "Erreur de lecture du flux" when reading fails.
    size_t readAt(uint64_t offset, uint8_t* into, size_t length);

    // Exactly `length` bytes from `offset`, scattered: placeAt(at, run) gives
    // where byte `at` (counted from `offset`) goes and sets `run` to how many
    // bytes from there are contiguous. "Erreur de lecture du flux" when
    // reading fails or the file ends first.
    using Placement = std::function<uint8_t*(uint64_t at, size_t& run)>;
    void readPieces(uint64_t offset, uint64_t length, const Placement& placeAt);

private:
    uint64_t size_ = 0;
    int fd_;
};

} // namespace gyrelle
