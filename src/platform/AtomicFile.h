#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gyrelle {

// Where a file's content goes while it is written: buffered, so that callers
// may hand over small pieces (a header, one row) without a system call each.
// A failed write raises "Erreur d'écriture dans le flux".
class FileSink {
public:
    virtual void write(const uint8_t* data, size_t size) = 0;
    // The pieces one after the other, as that many writes would put them,
    // for a caller whose bytes lie in pieces already (rows of a band stored
    // in the other order): a sink that can hands them to the system as they
    // are, with no copy gathering them first.
    struct Piece {
        const uint8_t* data;
        size_t size;
    };
    virtual void writePieces(const Piece* pieces, size_t count)
    {
        for (size_t i = 0; i < count; ++i) write(pieces[i].data, pieces[i].size);
    }
    // Puts `size` bytes over bytes already written, from `offset` on, for
    // formats whose header points at something written after the pixels
    // (a TIFF's directory). offset + size must not pass what was written.
    virtual void overwrite(uint64_t offset, const uint8_t* data, size_t size) = 0;

protected:
    ~FileSink() = default;
};

// A file's new content on its way in, replacing the old one only once it is
// whole, as careful editors save:
// - the new content goes to a temporary file in the target's folder, created
//   by the constructor, so a target that cannot be written is known before
//   any work is spent on what would go into it. On Linux the temporary has no
//   name until it is complete (nothing is left behind by a killed process);
//   where the file system cannot do that it is a hidden named file, removed
//   when the process is interrupted (SIGINT, SIGTERM) or the save fails;
// - a symbolic link is written through: the file it leads to is replaced
//   (created, for a link that leads nowhere yet), the link stays;
// - an existing file's permission bits are kept, and its owner and group
//   where the process may set them;
// - the rename over the target is the last step, so a failed or interrupted
//   save leaves the older file byte for byte. A file with several hard links
//   is replaced under the one name given; its other names keep the old
//   content.
// "Impossible de créer le fichier %s" (the name as given) when the target is
// a folder or another non-regular file, or a file the process may not write,
// its folder cannot be written, or the file cannot be put in place; "Erreur d'écriture dans le flux" when writing
// fails (a full disk).
class FileReplacement {
public:
    explicit FileReplacement(const std::string& fileName);
    // A replacement never written leaves the target as it was.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Writes what `produce` hands its sink and puts the file in place. Once
    // only. When `produce` throws, its exception goes on and the target stays.
    void write(const std::function<void(FileSink&)>& produce);

    const std::string& fileName() const { return fileName_; }

private:
    struct Temporary;
    std::string fileName_;
    std::unique_ptr<Temporary> temporary_;
};

// Tests take the named path where the file system would allow unnamed files.
void allowUnnamedTemporaries(bool allowed);

// The same in one call, for callers with nothing to do between the two.
void writeFileAtomically(const std::string& fileName, const std::function<void(FileSink&)>& produce);
void writeFileAtomically(const std::string& fileName, const std::vector<uint8_t>& bytes);

} // namespace gyrelle
