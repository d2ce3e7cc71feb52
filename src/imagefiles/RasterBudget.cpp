/*
 * Holds two process-wide limits and refuses forms too large to decode. The limits are atomics with
 * relaxed ordering, since each is a lone number that publishes no other data.
 */
#include "imagefiles/RasterBudget.h"

#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"

#include <atomic>
#include <limits>

namespace gyrelle::imagefiles {

namespace {

std::atomic<uint64_t> budget{std::numeric_limits<uint64_t>::max()};
std::atomic<int> jpegScans{1000};

} // namespace

uint64_t maxRasterBytes() { return budget.load(std::memory_order_relaxed); }

void setMaxRasterBytes(uint64_t bytes) { budget.store(bytes, std::memory_order_relaxed); }

int maxJpegScans() { return jpegScans.load(std::memory_order_relaxed); }

void setMaxJpegScans(int scans) { jpegScans.store(scans, std::memory_order_relaxed); }

void checkRasterFits(const RasterForm& form)
{
    // The pixel limit and the memory available, as for every picture.
    checkPictureBudget(form.width, form.height, unsigned(form.layout.bytesPerPixel() * 8));
    const uint64_t bytes = form.pixelBytes();
    // An empty picture counts zero bytes and passes. Zero bytes with both sides above zero stands
    // for a size that could not be counted.
    const bool empty = form.width == 0 || form.height == 0;
    if ((!empty && bytes == 0) || bytes > maxRasterBytes())
        throw EOutOfMemory();
}

} // namespace gyrelle::imagefiles
