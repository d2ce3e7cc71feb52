#pragma once
// What a picture may cost, checked from its declared size before any of it is
// allocated or decoded. A file's size does not bound its picture: a run-length
// BMP of a kilobyte, or a PNG of a few, may declare gigapixels.
#include "platform/Exceptions.h"

#include <cstdint>
#include <optional>

namespace gyrelle {

// The largest picture a reader takes, in pixels; 0, the default, for none.
// The command line sets one (--max-pixels); the window takes any picture
// that fits in memory.
uint64_t pixelLimit();
void setPixelLimit(uint64_t pixels);

// The limit set for the time of one run, then the one before.
class PixelLimitScope {
public:
    explicit PixelLimitScope(uint64_t pixels) : previous_(pixelLimit()) { setPixelLimit(pixels); }
    ~PixelLimitScope() { setPixelLimit(previous_); }
    PixelLimitScope(const PixelLimitScope&) = delete;
    PixelLimitScope& operator=(const PixelLimitScope&) = delete;

private:
    uint64_t previous_;
};

// A picture of more pixels than the limit allows.
class EPixelLimit : public Exception {
public:
    // `what` names the picture: "picture" (one read), "output" (one to be made).
    EPixelLimit(uint64_t width, uint64_t height, uint64_t limit, const char* what = "picture");
    uint64_t width() const { return width_; }
    uint64_t height() const { return height_; }
    uint64_t limit() const { return limit_; }

private:
    uint64_t width_, height_, limit_;
};

// A picture that cannot fit in the memory at hand: "Mémoire insuffisante",
// as every shortage of memory says, with the figures for a front end that
// explains more.
class EPictureMemory : public EOutOfMemory {
public:
    EPictureMemory(uint64_t width, uint64_t height, uint64_t needed, uint64_t available)
        : width_(width), height_(height), needed_(needed), available_(available) {}
    uint64_t width() const { return width_; }
    uint64_t height() const { return height_; }
    uint64_t needed() const { return needed_; }       // bytes
    uint64_t available() const { return available_; } // bytes

private:
    uint64_t width_, height_, needed_, available_;
};

// The one check every reader makes before it allocates or decodes a picture
// of width × height pixels at bitsPerPixel (1 … 64): EPixelLimit beyond the
// pixel limit, EPictureMemory when its bytes are more than the memory
// available.
void checkPictureBudget(uint64_t width, uint64_t height, unsigned bitsPerPixel);
// Its pixel-limit half alone, for a front end that learns a picture's size
// from its header well before it reads it.
void checkPixelLimit(uint64_t width, uint64_t height);
// The same limit on a picture to be made: an output is as costly to make as
// a texture to read, and a small texture can ask for a huge one (its default
// output of W × W/2, or a size typed). EPixelLimit names it an output.
void checkOutputPixelLimit(uint64_t width, uint64_t height);
// Its memory half alone, for a copy of pixels already had: bytes more than
// the memory available give EPictureMemory (width and height 0).
void checkPictureMemory(uint64_t bytes);

// The memory available for new pictures, in bytes: MemAvailable of
// /proc/meminfo, what can be had without pushing other programs out to swap.
// UINT64_MAX when the system does not tell.
uint64_t availableMemory();
// Tests pin the figure; nullopt gives back the system's.
void setAvailableMemoryForTesting(std::optional<uint64_t> bytes);

// The most a codec may allocate for one picture of up to bitsPerPixel, for
// its own allocation guard: the memory available, and the pixel limit's
// worth when there is one. Never 0, which codecs read as "no limit".
uint64_t pictureAllocationLimit(unsigned bitsPerPixel);

} // namespace gyrelle
