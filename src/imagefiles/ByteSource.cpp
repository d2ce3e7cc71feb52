/*
 * Lets readers fetch bytes by offset in one way, whether they lie in a file on disk or in the
 * caller's memory, with the concrete source hidden behind the two factory functions.
 */
#include "imagefiles/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace gyrelle::imagefiles {

namespace {

class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& fileName) : file_(fileName), name_(fileName) {}
    const std::string* fileName() const override { return &name_; }
    uint64_t size() const override { return file_.size(); }
    size_t readAt(uint64_t offset, uint8_t* into, size_t length) override
    {
        return file_.readAt(offset, into, length);
    }

private:
    InputFile file_;
    std::string name_;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    size_t readAt(uint64_t offset, uint8_t* into, size_t length) override
    {
        // This test must come first: past the end, the unsigned subtraction below would wrap to a
        // huge count.
        if (offset >= size_ || length == 0)
            return 0;
        // With 10 bytes held, a request for 5 at offset 8 copies 2.
        const size_t n = std::min<uint64_t>(length, size_ - offset);
        std::memcpy(into, data_ + offset, n);
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

} // namespace

std::unique_ptr<ByteSource> fileSource(const std::string& fileName)
{
    return std::make_unique<FileSource>(fileName);
}

std::unique_ptr<ByteSource> memorySource(const uint8_t* data, size_t size)
{
    return std::make_unique<MemorySource>(data, size);
}

} // namespace gyrelle::imagefiles
