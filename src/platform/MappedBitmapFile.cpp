#include "platform/MappedBitmapFile.h"

#include "platform/Exceptions.h"
#include "platform/FileBytes.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace gyrelle {

namespace {

// File systems whose files live on this machine's own disks or memory: what
// changes them goes through this kernel, and a page-in fails only with the
// device. Anything else (NFS, SMB, FUSE, ...) is read instead.
bool onLocalDisk(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // f2fs
    case 0x794C7630UL: // overlayfs (containers: layers of local file systems)
    case 0xCA451A4EUL: // bcachefs
    case 0x2FC12FC1UL: // zfs
        return true;
    default:
        return false;
    }
}

// The mappings the SIGBUS handler answers for. The handler reads the table
// with no lock: a slot is filled (end last) before its mapping is read from,
// and emptied only once no one reads from it.
struct Guarded {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> damaged{false};
};
constexpr int kGuardedSlots = 8;
std::array<Guarded, kGuardedSlots> gGuarded;
std::mutex gGuardLock; // taking and freeing slots, installing the handler
int gGuardsInUse = 0;
struct sigaction gPreviousBus {};
uintptr_t gPageSize = 4096;

void onBus(int, siginfo_t* info, void*)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (info->si_code > 0) { // a fault, not a signal sent
        for (Guarded& g : gGuarded) {
            const uintptr_t end = g.end.load(std::memory_order_acquire);
            if (at >= g.begin.load(std::memory_order_relaxed) && at < end) {
                // A zero page over the one that cannot be read, so the access
                // goes on; the reader sees the mark before it trusts its work.
                void* page = reinterpret_cast<void*>(at & ~(gPageSize - 1));
                if (::mmap(page, gPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                    g.damaged.store(true, std::memory_order_release);
                    return;
                }
                break;
            }
        }
    }
    // Not ours: as it would have been without this handler. A fault comes
    // back when the access runs again; a signal sent is sent again.
    ::sigaction(SIGBUS, &gPreviousBus, nullptr);
    if (info->si_code <= 0) ::raise(SIGBUS);
}

int takeGuard(const uint8_t* bytes, size_t size)
{
    const std::lock_guard<std::mutex> lock(gGuardLock);
    for (int i = 0; i < kGuardedSlots; ++i) {
        Guarded& g = gGuarded[size_t(i)];
        if (g.end.load(std::memory_order_relaxed) != 0) continue;
        if (gGuardsInUse == 0) {
            gPageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
            struct sigaction action {};
            action.sa_sigaction = onBus;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            if (::sigaction(SIGBUS, &action, &gPreviousBus) != 0) return -1;
        }
        ++gGuardsInUse;
        g.damaged.store(false, std::memory_order_relaxed);
        g.begin.store(reinterpret_cast<uintptr_t>(bytes), std::memory_order_relaxed);
        g.end.store(reinterpret_cast<uintptr_t>(bytes) + size, std::memory_order_release);
        return i;
    }
    return -1; // every slot taken: the caller reads the file instead
}

void freeGuard(int slot)
{
    const std::lock_guard<std::mutex> lock(gGuardLock);
    Guarded& g = gGuarded[size_t(slot)];
    g.end.store(0, std::memory_order_release);
    g.begin.store(0, std::memory_order_relaxed);
    if (--gGuardsInUse == 0) ::sigaction(SIGBUS, &gPreviousBus, nullptr);
}

} // namespace

std::unique_ptr<MappedBitmapFile> MappedBitmapFile::open(const std::string& fileName)
{
    uint64_t size = 0;
    int fd = -1;
    try {
        fd = openRegularFile(fileName, size);
    } catch (const Exception&) {
        return nullptr;
    }
    std::unique_ptr<MappedBitmapFile> file(new MappedBitmapFile);
    file->fd_ = fd;
    if (size == 0 || size > SIZE_MAX || !onLocalDisk(fd)) return nullptr;
    // The pages are mapped now, all at once, rather than faulted in one by
    // one as the mapping reaches them along its curves.
    void* bytes = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (bytes == MAP_FAILED) return nullptr;
    file->bytes_ = static_cast<uint8_t*>(bytes);
    file->size_ = size_t(size);
    file->guard_ = takeGuard(file->bytes_, file->size_);
    if (file->guard_ < 0) return nullptr;

    uint64_t rowsAt = 0;
    bool runLength = false;
    try {
        file->form_ = Bitmap::formFromBytes(file->bytes_, file->size_, rowsAt, runLength);
    } catch (const std::exception&) {
        return nullptr; // the load says the same, as it says it
    }
    // The headers read so far were read from the mapping: a file cut short
    // while they were read is read again, and refused, by the load.
    if (runLength || file->damaged()) return nullptr;
    const Bitmap& form = file->form_;
    const uint8_t* first = file->bytes_ + rowsAt; // the first stored row
    const ptrdiff_t stride = ptrdiff_t(form.stride());
    file->rows_ = form.topDown() ? BitmapRows{&file->form_, first, stride}
                                 : BitmapRows{&file->form_, first + (form.height() - 1) * stride, -stride};
    return file;
}

MappedBitmapFile::~MappedBitmapFile()
{
    if (guard_ >= 0) freeGuard(guard_);
    if (bytes_) ::munmap(bytes_, size_);
    if (fd_ >= 0) ::close(fd_);
}

bool MappedBitmapFile::damaged() const
{
    return guard_ >= 0 && gGuarded[size_t(guard_)].damaged.load(std::memory_order_acquire);
}

void MappedBitmapFile::checkIntact() const
{
    struct stat st {};
    if (damaged() || ::fstat(fd_, &st) != 0 || uint64_t(st.st_size) < size_)
        throw EReadError();
}

} // namespace gyrelle
