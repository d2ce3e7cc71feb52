#include "platform/AtomicFile.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace gyrelle {

namespace {

std::string temporaryNameFor(const std::string& fileName, unsigned attempt)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const size_t slash = fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%016llx.%u.tmp", static_cast<unsigned long long>(random()), attempt);
    return folder + "." + base + suffix;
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

struct WriteFailed {};

// Pieces gather in a 1 MiB buffer; a piece that large or larger goes straight
// to the file. A picture is thus written without a second copy of it in memory.
class BufferedSink final : public FileSink {
public:
    explicit BufferedSink(int fd) : fd_(fd) {}

    void write(const uint8_t* data, size_t size) override
    {
        if (size >= kCapacity) {
            flush();
            if (!writeAll(fd_, data, size)) throw WriteFailed{};
            flushed_ += size;
            return;
        }
        if (used_ + size > kCapacity) flush();
        if (!buffer_) buffer_.reset(new uint8_t[kCapacity]); // left uninitialised: only written bytes go out
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
    }

    void overwrite(uint64_t offset, const uint8_t* data, size_t size) override
    {
        if (offset + size > flushed_ + used_) throw WriteFailed{};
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
            if (n <= 0) throw WriteFailed{};
            done += size_t(n);
        }
    }

    void flush()
    {
        if (used_ > 0 && !writeAll(fd_, buffer_.get(), used_)) throw WriteFailed{};
        flushed_ += used_;
        used_ = 0;
    }

private:
    static constexpr size_t kCapacity = size_t(1) << 20;
    int fd_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t used_ = 0;
    uint64_t flushed_ = 0; // bytes already in the file, before the buffer's
};

} // namespace

void writeFileAtomically(const std::string& fileName, const std::function<void(FileSink&)>& produce)
{
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryNameFor(fileName, attempt);
        // 0666 under the umask, as an ordinary new file gets.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw EFCreateError(fileName);

    // No fsync: the rename replaces the target in one step whatever happens
    // to this process, which is what a desktop tool owes its user; surviving
    // a power cut in the next seconds would cost a disk flush on every save.
    bool written = true;
    try {
        BufferedSink sink(fd);
        produce(sink);
        sink.flush();
    } catch (const WriteFailed&) {
        written = false;
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temp.c_str());
        throw EWriteError();
    }
    if (::rename(temp.c_str(), fileName.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw EFCreateError(fileName);
    }
}

void writeFileAtomically(const std::string& fileName, const std::vector<uint8_t>& bytes)
{
    writeFileAtomically(fileName, [&](FileSink& sink) { sink.write(bytes.data(), bytes.size()); });
}

} // namespace gyrelle
