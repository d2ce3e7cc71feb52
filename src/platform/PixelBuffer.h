#pragma once
// A bitmap's pixel bytes. Unlike a vector it can be sized without being
// zeroed: a large texture is read straight over its buffer, and zeroing 100 MB
// first only to overwrite it costs a pass over memory for nothing. Copies are
// whole copies.
#include "platform/PictureBudget.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sys/mman.h>

namespace gyrelle {

class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer& other) : PixelBuffer() { copyFrom(other); }
    PixelBuffer(PixelBuffer&& other) noexcept : bytes_(std::move(other.bytes_)), size_(other.size_)
    {
        other.size_ = 0;
    }
    PixelBuffer& operator=(const PixelBuffer& other)
    {
        if (this != &other) {
            PixelBuffer copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    PixelBuffer& operator=(PixelBuffer&& other) noexcept
    {
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
        other.size_ = 0;
        return *this;
    }

    // `size` bytes of indeterminate value. Only for a caller that writes
    // every byte before anything reads one, or drops the buffer unread.
    // Throws std::bad_alloc.
    void allocateUninitialised(size_t size)
    {
        bytes_.reset(size ? new uint8_t[size] : nullptr); // default-initialised: no zeroing
        size_ = size;
        adviseHugePages();
    }
    // `size` zero bytes. Throws std::bad_alloc.
    void allocateZeroed(size_t size)
    {
        bytes_.reset(size ? new uint8_t[size]() : nullptr);
        size_ = size;
        adviseHugePages();
    }

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    void adviseHugePages()
    {
        constexpr uintptr_t kHuge = uintptr_t(2) << 20;
        if (size_ < 4 * kHuge) return;
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(bytes_.get()) + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes_.get()) + size_) & ~(kHuge - 1);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    void copyFrom(const PixelBuffer& other)
    {
        // Memory is promised lazily: a copy that does not fit would be
        // allocated all the same and end the process as it is touched.
        checkPictureMemory(other.size_);
        allocateUninitialised(other.size_);
        if (size_) std::memcpy(bytes_.get(), other.bytes_.get(), size_);
    }

    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
};

} // namespace gyrelle
