#pragma once
// A BMP file's stored rows read where they lie, in the file's own pages,
// rather than copied into fresh memory: for a texture read once, straight
// through a mapping, the copy and the faulting in of a second copy's pages
// were most of the reading's cost.
//
// A mapped file can change under its reader. A file cut short meanwhile
// would end the process (SIGBUS) at the first access past its new end; here
// such an access reads zeros instead and marks the file damaged, and the
// reader checks (checkIntact) before it trusts what it made. Files on
// network folders (NFS, SMB, FUSE mounts) are not mapped at all: another
// machine can change them with no local process in the way, a page-in there
// can fail for reasons of its own, and the copy costs little next to the
// network; they are read as before.
#include "platform/Bitmap.h"
#include "platform/BitmapRows.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace gyrelle {

class MappedBitmapFile {
public:
    // The file mapped, or nothing where it is better read whole
    // (Bitmap::load): a file that cannot be opened, is empty, run-length
    // coded, not on a local disk, or that a load refuses (the load then
    // says why, as it does today).
    static std::unique_ptr<MappedBitmapFile> open(const std::string& fileName);
    ~MappedBitmapFile();
    MappedBitmapFile(const MappedBitmapFile&) = delete;
    MappedBitmapFile& operator=(const MappedBitmapFile&) = delete;

    // Its form (no pixels of its own) and its rows in the mapping.
    const Bitmap& form() const { return form_; }
    BitmapRows rows() const { return rows_; }

    // Whether a page could not be read since the mapping was made (the file
    // cut short meanwhile, a failing device): that page then reads as zeros.
    bool damaged() const;
    // "Erreur de lecture du flux" when damaged or when the file is now
    // shorter than when mapped (an access past the end may not have come
    // yet, or may have been the system's, which reads nothing).
    void checkIntact() const;

private:
    MappedBitmapFile() = default;

    Bitmap form_;
    BitmapRows rows_;
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    int fd_ = -1;
    int guard_ = -1; // slot in the table the fault handler reads
};

} // namespace gyrelle
