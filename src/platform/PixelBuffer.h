#pragma once
// A bitmap's pixel bytes. Unlike a vector it can be sized without being
// zeroed: a large texture is read straight over its buffer, and zeroing 100 MB
// first only to overwrite it costs a pass over memory for nothing. Copies are
// whole copies.
// Large buffers stay in ordinary pages, not huge ones: on a virtual machine
// whose host takes back memory the guest leaves free (free page reporting),
// huge pages are carved from exactly those returned blocks, so every first
// touch pays the host's faults as well as the zeroing (a 100 MB texture took
// about 0.3 s more), while ordinary pages come first from memory freed lately.
#include "platform/PictureBudget.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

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
    }
    // `size` zero bytes. Throws std::bad_alloc.
    void allocateZeroed(size_t size)
    {
        bytes_.reset(size ? new uint8_t[size]() : nullptr);
        size_ = size;
    }

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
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
