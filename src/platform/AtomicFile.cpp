#include "platform/AtomicFile.h"

#include "platform/Exceptions.h"
#include "platform/InterruptedSaves.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace gyrelle {

namespace {

std::atomic<bool> gUnnamedAllowed{true};

// Symbolic links allowed on the way to the real target, as the system's own
// limit for path resolution.
constexpr int kMaxLinks = 40;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string readLink(const std::string& path)
{
    std::vector<char> text(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0)
            return std::string();
        if (size_t(n) < text.size())
            return std::string(text.data(), size_t(n));
        text.resize(text.size() * 2);
    }
}

// The file a save replaces: `name`, or where its symbolic links lead, the
// last of them possibly leading to a file that does not exist yet. `existing`
// is set to that file's status when it exists.
std::string realTarget(const std::string& name, bool& exists, struct stat& existing)
{
    std::string path = name;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        if (::lstat(path.c_str(), &existing) != 0) {
            if (errno != ENOENT)
                throw EFCreateError(name);
            exists = false;
            return path;
        }
        if (!S_ISLNK(existing.st_mode)) {
            exists = true;
            return path;
        }
        const std::string to = readLink(path);
        if (to.empty())
            throw EFCreateError(name);
        path = to.front() == '/' || path.find('/') == std::string::npos ? to : folderOf(path) + "/" + to;
    }
    throw EFCreateError(name); // a loop of links
}

std::string temporaryNameFor(const std::string& target)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    const std::string folder = folderOf(target);
    return (folder == "/" ? folder : folder + "/") + "." + baseOf(target) + suffix;
}

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Pieces gather in a 1 MiB buffer; a piece that large or larger goes straight
// to the file. A picture is thus written without a second copy of it in memory.
class BufferedSink final : public FileSink {
public:
    explicit BufferedSink(int fd) : fd_(fd) {}

    void write(const uint8_t* data, size_t size) override
    {
        if (size >= kCapacity) {
            flush();
            if (!writeAll(fd_, data, size)) throw EWriteError();
            flushed_ += size;
            return;
        }
        if (used_ + size > kCapacity) flush();
        if (!buffer_) buffer_.reset(new uint8_t[kCapacity]); // left uninitialised: only written bytes go out
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
    }

    // Pieces of a kilobyte and more go to the file as they lie, many to
    // a system call; smaller ones through the buffer, as write() takes them.
    void writePieces(const Piece* pieces, size_t count) override
    {
        size_t total = 0;
        for (size_t i = 0; i < count; ++i) total += pieces[i].size;
        if (count == 0 || total / count < kSmallestGathered) {
            for (size_t i = 0; i < count; ++i) write(pieces[i].data, pieces[i].size);
            return;
        }
        flush();
        constexpr size_t kBatch = 1024; // the usual IOV_MAX
        iovec batch[kBatch];
        size_t next = 0, skip = 0; // the first piece not yet wholly written, and its bytes already written
        while (next < count) {
            size_t n = 0, bytes = 0;
            for (size_t i = next; i < count && n < kBatch; ++i, ++n) {
                const size_t from = i == next ? skip : 0;
                batch[n] = {const_cast<uint8_t*>(pieces[i].data + from), pieces[i].size - from};
                bytes += batch[n].iov_len;
            }
            const ssize_t written = ::writev(fd_, batch, int(n));
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 || (written == 0 && bytes > 0)) throw EWriteError();
            flushed_ += uint64_t(written);
            // Past the pieces wholly written; a short write leaves the rest of one.
            size_t left = size_t(written);
            while (next < count && left >= pieces[next].size - skip) {
                left -= pieces[next].size - skip;
                skip = 0;
                ++next;
            }
            skip += left;
        }
    }

    void overwrite(uint64_t offset, const uint8_t* data, size_t size) override
    {
        if (offset + size > flushed_ + used_) throw EWriteError();
        if (offset >= flushed_) {
            std::memcpy(buffer_.get() + (offset - flushed_), data, size);
            return;
        }
        flush();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) throw EWriteError();
            done += size_t(n);
        }
    }

    void flush()
    {
        if (used_ > 0 && !writeAll(fd_, buffer_.get(), used_)) throw EWriteError();
        flushed_ += used_;
        used_ = 0;
    }

private:
    static constexpr size_t kCapacity = size_t(1) << 20;
    // Pieces smaller than this on average are gathered in the buffer: one
    // copy costs less than the system's work per piece.
    static constexpr size_t kSmallestGathered = 1024;
    int fd_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t used_ = 0;
    uint64_t flushed_ = 0; // bytes already in the file, before the buffer's
};

// A named temporary file under watch for interruptions while it exists.
class NamedTemporary {
public:
    NamedTemporary() = default;
    NamedTemporary(const NamedTemporary&) = delete;
    NamedTemporary& operator=(const NamedTemporary&) = delete;
    ~NamedTemporary() { remove(); }

    // Watches a fresh name and lets `create` make the file under it; false
    // (and nothing watched) when `create` fails with errno other than EEXIST
    // or the names run out.
    template <typename Create>
    bool make(const std::string& target, Create create)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = temporaryNameFor(target);
            // Watched before it exists, so no moment passes where an
            // interruption would leave it behind.
            ticket_ = watchTemporary(name_);
            if (create(name_)) {
                exists_ = true;
                return true;
            }
            const int error = errno;
            forgetTemporary(ticket_);
            ticket_ = -1;
            if (error != EEXIST)
                return false;
        }
        return false;
    }

    const std::string& name() const { return name_; }

    // The file now has its final name: nothing to remove any more.
    void renamed()
    {
        exists_ = false;
        forgetTemporary(ticket_);
        ticket_ = -1;
    }

    void remove()
    {
        if (exists_)
            ::unlink(name_.c_str());
        renamed();
    }

private:
    std::string name_;
    int ticket_ = -1;
    bool exists_ = false;
};

} // namespace

struct FileReplacement::Temporary {
    std::string target; // the file replaced, symbolic links followed
    bool targetExists = false;
    struct stat targetStatus {};
    int fd = -1;
    bool unnamed = false;
    NamedTemporary named; // made at once, or at the end for an unnamed file
    bool written = false;

    ~Temporary() { discard(); }

    void discard()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        named.remove();
    }

    // Writes the content, sets the replaced file's owner and mode, and
    // renames the file over the target.
    void finish(const std::function<void(FileSink&)>& produce, const std::string& fileName)
    {
        // No fsync: the rename replaces the target in one step whatever
        // happens to this process, which is what a desktop tool owes its
        // user; surviving a power cut in the next seconds would cost a disk
        // flush on every save.
        {
            BufferedSink sink(fd);
            produce(sink);
            sink.flush();
        }
        if (targetExists) {
            // Owner first: changing it may clear the set-id bits the mode
            // restores.
            if (::fchown(fd, targetStatus.st_uid, targetStatus.st_gid) != 0)
                (void)::fchown(fd, uid_t(-1), targetStatus.st_gid); // the group alone, if that much is allowed
            if (::fchmod(fd, targetStatus.st_mode & 07777) != 0)
                throw EFCreateError(fileName);
        }
        if (unnamed && !linkUnnamed())
            throw EFCreateError(fileName);
        const int closing = fd;
        fd = -1;
        if (::close(closing) != 0)
            throw EWriteError(); // a delayed write failure (network file systems)
        if (::rename(named.name().c_str(), target.c_str()) != 0)
            throw EFCreateError(fileName);
        named.renamed();
    }

    // Gives the unnamed file a name in the target's folder, to be renamed
    // over the target.
    bool linkUnnamed()
    {
        char procPath[64];
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
        return named.make(target, [&](const std::string& name) {
            if (::linkat(AT_FDCWD, procPath, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return true;
            // Without /proc, the same by the descriptor itself, where the
            // process is allowed to.
            return errno != EEXIST && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
        });
    }
};

FileReplacement::FileReplacement(const std::string& fileName)
    : fileName_(fileName), temporary_(std::make_unique<Temporary>())
{
    Temporary& t = *temporary_;
    t.target = realTarget(fileName, t.targetExists, t.targetStatus);
    // Only a regular file is replaced: a folder cannot be, and a device or a
    // pipe that happens to have the name is not a picture file to overwrite.
    if (t.targetExists && !S_ISREG(t.targetStatus.st_mode))
        throw EFCreateError(fileName);
    // A file its owner made read-only is not replaced behind their back: no
    // right to write it is a file that cannot be created.
    if (t.targetExists && ::faccessat(AT_FDCWD, t.target.c_str(), W_OK, AT_EACCESS) != 0)
        throw EFCreateError(fileName);

    // 0666 under the umask, as an ordinary new file gets; a file that
    // replaces another takes that one's mode before it gets a name.
#ifdef O_TMPFILE
    // The unnamed file gets its name through /proc at the end: without /proc
    // it is made named from the start instead, not found out too late.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    if (procMounted && gUnnamedAllowed.load(std::memory_order_relaxed)) {
        t.fd = ::open(folderOf(t.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        t.unnamed = t.fd >= 0;
    }
#endif
    if (t.fd < 0) {
        // The file system has no unnamed files (or the folder cannot be
        // written, which the named attempt finds out the same).
        const mode_t mode = t.targetExists ? 0600 : 0666;
        t.named.make(t.target, [&](const std::string& name) {
            t.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            return t.fd >= 0;
        });
    }
    if (t.fd < 0)
        throw EFCreateError(fileName);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::write(const std::function<void(FileSink&)>& produce)
{
    Temporary& t = *temporary_;
    if (t.written || t.fd < 0)
        throw EFCreateError(fileName_);
    t.written = true;
    try {
        t.finish(produce, fileName_);
    } catch (...) {
        t.discard(); // at once, not when the caller lets go of this object
        throw;
    }
}

void allowUnnamedTemporaries(bool allowed) { gUnnamedAllowed.store(allowed, std::memory_order_relaxed); }

void writeFileAtomically(const std::string& fileName, const std::function<void(FileSink&)>& produce)
{
    FileReplacement file(fileName);
    file.write(produce);
}

void writeFileAtomically(const std::string& fileName, const std::vector<uint8_t>& bytes)
{
    writeFileAtomically(fileName, [&](FileSink& sink) { sink.write(bytes.data(), bytes.size()); });
}

} // namespace gyrelle
