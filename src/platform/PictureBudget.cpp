/*
 * Holds pictures to two bounds, a settable number of pixels and the memory available, and throws
 * when one is exceeded. A pixel limit of 0 means no limit, and a memory figure of kNone means
 * unknown, which no byte count can exceed. The limit and the pinned memory figure are process-wide
 * atomics, while the system's figure is read afresh on each query.
 */
#include "platform/PictureBudget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

namespace gyrelle {

namespace {

constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

std::atomic<uint64_t> gPixelLimit{0};
std::atomic<uint64_t> gPinnedMemory{kNone};
std::atomic<bool> gMemoryPinned{false};

// width × height × bits / 8, rounded up; kNone when beyond 64 bits.
uint64_t pictureBytes(uint64_t width, uint64_t height, unsigned bitsPerPixel)
{
    if (width == 0 || height == 0)
        return 0;
    if (width > kNone / height)
        return kNone;
    const uint64_t pixels = width * height;
    // The divisor must not be 0: both callers clamp the bits to 1 … 64 first.
    if (pixels > kNone / bitsPerPixel)
        return kNone;
    return (pixels * bitsPerPixel + 7) / 8;
}

uint64_t systemAvailableMemory()
{
    std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
    if (!meminfo)
        return kNone;
    // Stays kNone when no line matches, so an unreadable figure refuses no picture.
    uint64_t available = kNone;
    char line[256];
    while (std::fgets(line, sizeof line, meminfo)) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            // The figure comes in KiB; one too large to multiply by 1024 becomes kNone instead of
            // wrapping.
            available = kib > kNone / 1024 ? kNone : uint64_t(kib) * 1024;
            break;
        }
    }
    std::fclose(meminfo);
    return available;
}

} // namespace

uint64_t pixelLimit() { return gPixelLimit.load(std::memory_order_relaxed); }
void setPixelLimit(uint64_t pixels) { gPixelLimit.store(pixels, std::memory_order_relaxed); }

EPixelLimit::EPixelLimit(uint64_t width, uint64_t height, uint64_t limit, const char* what)
    : Exception(std::string(what) + " of " + std::to_string(width) + " × " + std::to_string(height)
                + " pixels, more than the limit of " + std::to_string(limit) + " pixels"),
      width_(width), height_(height), limit_(limit)
{
}

uint64_t availableMemory()
{
    if (gMemoryPinned.load(std::memory_order_relaxed))
        return gPinnedMemory.load(std::memory_order_relaxed);
    return systemAvailableMemory();
}

void setAvailableMemoryForTesting(std::optional<uint64_t> bytes)
{
    // An empty optional clears the flag, and availableMemory() goes back to asking the system.
    gPinnedMemory.store(bytes.value_or(kNone), std::memory_order_relaxed);
    gMemoryPinned.store(bytes.has_value(), std::memory_order_relaxed);
}

void checkPixelLimit(uint64_t width, uint64_t height)
{
    const uint64_t limit = pixelLimit();
    // Dividing avoids the overflow that width * height could have. With a limit of 100 and a
    // height of 30 the quotient is 3: width 3 (90 pixels) passes, width 4 (120) throws. A height
    // of 0 passes, having no pixels.
    if (limit != 0 && height != 0 && width > limit / height)
        throw EPixelLimit(width, height, limit);
}

void checkOutputPixelLimit(uint64_t width, uint64_t height)
{
    const uint64_t limit = pixelLimit();
    if (limit != 0 && height != 0 && width > limit / height)
        throw EPixelLimit(width, height, limit, "output");
}

void checkPictureBudget(uint64_t width, uint64_t height, unsigned bitsPerPixel)
{
    // The pixel limit goes first, so a picture that breaks both bounds is reported as EPixelLimit.
    checkPixelLimit(width, height);
    const uint64_t needed = pictureBytes(width, height, std::clamp(bitsPerPixel, 1u, 64u));
    const uint64_t available = availableMemory();
    if (needed > available)
        throw EPictureMemory(width, height, needed, available);
}

void checkPictureMemory(uint64_t bytes)
{
    const uint64_t available = availableMemory();
    // Only a byte count is known here, so the exception carries 0 × 0 as its dimensions.
    if (bytes > available)
        throw EPictureMemory(0, 0, bytes, available);
}

uint64_t pictureAllocationLimit(unsigned bitsPerPixel)
{
    uint64_t bytes = availableMemory();
    // The limit is taken as one row of that many pixels: 1000 pixels at 24 bits allow 3000 bytes,
    // unless less memory is available.
    if (const uint64_t limit = pixelLimit(); limit != 0)
        bytes = std::min(bytes, pictureBytes(limit, 1, std::clamp(bitsPerPixel, 1u, 64u)));
    // At least 1, even when no memory is reported available, so the result is never 0.
    return std::max<uint64_t>(bytes, 1);
}

} // namespace gyrelle
