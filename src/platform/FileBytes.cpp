#include "platform/FileBytes.h"

#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace gyrelle {

namespace {

struct Fd {
    int fd;
    ~Fd() { ::close(fd); }
};

} // namespace

int openRegularFile(const std::string& fileName, uint64_t& size)
{
    // Opened without waiting: a FIFO would otherwise hold the open until
    // something writes into it, and a device may block the same way. Only a
    // regular file is a picture; anything else fails as a missing file does.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw EFOpenError(fileName);
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        throw EFOpenError(fileName);
    }
    size = uint64_t(st.st_size);
    return fd;
}

std::vector<uint8_t> readFileBytes(const std::string& fileName)
{
    uint64_t size = 0;
    const int fd = openRegularFile(fileName, size);
    Fd guard{fd};

    checkPictureMemory(size);
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError();
        if (n == 0)
            break; // the file shrank meanwhile: take what is there
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

InputFile::InputFile(const std::string& fileName) : fd_(openRegularFile(fileName, size_)) {}

InputFile::~InputFile() { ::close(fd_); }

size_t InputFile::readAt(uint64_t offset, uint8_t* into, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, into + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError();
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}

void InputFile::readPieces(uint64_t offset, uint64_t length, const Placement& placeAt)
{
    // Up to 1024 pieces (the usual IOV_MAX) per call: one call per 1024 rows.
    constexpr int kPieces = 1024;
    iovec pieces[kPieces];
    uint64_t done = 0;
    while (done < length) {
        int count = 0;
        for (uint64_t at = done; at < length && count < kPieces; ++count) {
            size_t run = 0;
            uint8_t* where = placeAt(at, run);
            run = size_t(std::min<uint64_t>(run, length - at));
            pieces[count] = {where, run};
            at += run;
        }
        const ssize_t n = ::preadv(fd_, pieces, count, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EReadError(); // a failure, or the file ended before the pixels did
        done += uint64_t(n);
    }
}

} // namespace gyrelle
