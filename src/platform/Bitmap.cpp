// Bitmap creation, per-pixel access, and the file entry points.
#include "platform/Bitmap.h"

#include "platform/BmpLayout.h"
#include "platform/Exceptions.h"
#include "platform/FileBytes.h"
#include "platform/PictureBudget.h"
#include "platform/PixelCodec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

namespace gyrelle {

namespace {

// Creates bitmaps, either filled with one colour or in the form of another bitmap, and reads and
// writes single pixels. Each factory sets depth, masks, colour table and stride first, then
// allocates the pixel buffer, turning std::bad_alloc into EOutOfMemory. Row and pixel access
// depend on those fields, so they must be set before any pixel is touched. The limit here is
// shared by the whole process and starts at the largest size_t, which refuses nothing.
std::atomic<size_t> gMaxPixelBytes{std::numeric_limits<size_t>::max()};

// Depths above 8 get an empty table. At 8 bits the index itself holds the colour: 0x4A splits into
// red 2, green 2 and blue 2, giving 72, 72 and 170.
std::vector<Color> defaultTable(int bitCount)
{
    std::vector<Color> t;
    if (bitCount == 1) {
        t = {kBlack, kWhite};
    } else if (bitCount == 4) {
        // The 16 colours of the standard VGA palette.
        t = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
             0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    } else if (bitCount == 8) {
        // 3 bits of red, 3 of green, 2 of blue: a cube that covers the colour space evenly.
        for (uint32_t i = 0; i < 256; ++i)
            t.push_back(rgb(uint8_t((i >> 5) * 255 / 7), uint8_t(((i >> 2) & 7u) * 255 / 7), uint8_t((i & 3u) * 255 / 3)));
    }
    return t;
}

} // namespace

// Relaxed order is enough, as the limit is a lone number that guards no other data.
size_t Bitmap::maxPixelBytes() { return gMaxPixelBytes.load(std::memory_order_relaxed); }
void Bitmap::setMaxPixelBytes(size_t bytes) { gMaxPixelBytes.store(bytes, std::memory_order_relaxed); }

Bitmap Bitmap::filled(int32_t width, int32_t height, int bitCount, Color fill)
{
    if (width < 0 || height < 0 ||
        !(bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32))
        throw EInvalidGraphic(messages::kBadBitmap);
    Bitmap b;
    b.bitCount_ = bitCount;
    if (bitCount <= 8) {
        b.palette_ = defaultTable(bitCount);
    } else if (bitCount == 16) {
        b.masks_[0] = 0x7C00u;
        b.masks_[1] = 0x03E0u;
        b.masks_[2] = 0x001Fu;
    } else {
        b.masks_[0] = 0xFF0000u;
        b.masks_[1] = 0x00FF00u;
        b.masks_[2] = 0x0000FFu;
    }
    const uint64_t stride = bmp::strideOf(uint64_t(width), bitCount);
    const uint64_t total = stride * uint64_t(height);
    // Compared in 64 bits before the narrowing to size_t. With both sides below 2^31 and at most
    // 32 bits per pixel, the product cannot overflow.
    if (total > maxPixelBytes())
        throw EOutOfMemory();
    checkPictureBudget(uint64_t(width), uint64_t(height), unsigned(bitCount));
    b.width_ = width;
    b.height_ = height;
    b.stride_ = size_t(stride);
    try {
        b.pixels_.allocateZeroed(size_t(total));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    // Goes through setPixel, so the fill becomes the nearest colour the format holds; bytes after
    // each row's last pixel stay zero.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            b.setPixel(x, y, fill);
    return b;
}

// Size, stride and resolution are left to the caller, since a resized bitmap has its own.
void Bitmap::takeFormOf(const Bitmap& from)
{
    bitCount_ = from.bitCount_;
    headerForm_ = from.headerForm_;
    topDown_ = from.topDown_;
    bitFields_ = from.bitFields_;
    std::copy(std::begin(from.masks_), std::end(from.masks_), masks_);
    palette_ = from.palette_;
}

Bitmap Bitmap::sameFormKeepingRows(const Bitmap& from, int32_t firstKept)
{
    if (from.bitCount_ < 8)
        return from;
    Bitmap b;
    b.width_ = from.width_;
    b.height_ = from.height_;
    b.takeFormOf(from);
    b.stride_ = from.stride_;
    b.xPelsPerMeter_ = from.xPelsPerMeter_;
    b.yPelsPerMeter_ = from.yPelsPerMeter_;
    checkPictureBudget(uint64_t(from.width_), uint64_t(from.height_), unsigned(from.bitCount_));
    try {
        b.pixels_.allocateUninitialised(from.pixels_.size());
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    // With height 10 and firstKept 7, rows 7 to 9 are copied in one block, as rows lie one after
    // another. A firstKept at or past the height keeps none.
    const int32_t first = std::clamp(firstKept, 0, from.height_);
    if (first < from.height_)
        std::memcpy(b.row(first), from.row(first), size_t(from.height_ - first) * from.stride_);
    // The bytes after each row's last pixel are saved with the row: they are
    // set here, since the caller writes pixels only.
    const size_t used = size_t(from.width_) * size_t(from.bitCount_ / 8);
    // For example, 5 pixels at 24 bits use 15 bytes of a 16-byte stride, so one byte per row is
    // copied.
    if (used < from.stride_)
        for (int32_t y = 0; y < first; ++y)
            std::memcpy(b.row(y) + used, from.row(y) + used, from.stride_ - used);
    return b;
}

Bitmap Bitmap::sameFormResized(const Bitmap& from, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        throw EInvalidGraphic(messages::kBadBitmap);
    const uint64_t stride = bmp::strideOf(uint64_t(width), from.bitCount_);
    const uint64_t total = stride * uint64_t(height);
    if (total > maxPixelBytes())
        throw EOutOfMemory();
    Bitmap b;
    b.width_ = width;
    b.height_ = height;
    b.takeFormOf(from);
    b.stride_ = size_t(stride);
    b.xPelsPerMeter_ = from.xPelsPerMeter_;
    b.yPelsPerMeter_ = from.yPelsPerMeter_;
    try {
        // Below 8 bits, storing one pixel sets only part of a byte, so the rest must start out
        // defined.
        if (from.bitCount_ < 8)
            b.pixels_.allocateZeroed(size_t(total));
        else
            b.pixels_.allocateUninitialised(size_t(total));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    const size_t used = size_t(width) * size_t(from.bitCount_ / 8);
    // Below 8 bits `used` comes out as 0 and would clear whole rows, which are already zeroed.
    if (from.bitCount_ >= 8 && used < b.stride_)
        for (int32_t y = 0; y < height; ++y)
            std::memset(b.row(y) + used, 0, b.stride_ - used);
    return b;
}

Color Bitmap::pixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return kInvalidColor;
    // A codec is built on each call, so bulk work is better done on the raw rows.
    return pixfmt::PixelCodec(*this).decode(pixfmt::readRaw(row(y), x, bitCount_));
}

void Bitmap::setPixel(int32_t x, int32_t y, Color c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    pixfmt::writeRaw(row(y), x, bitCount_, pixfmt::PixelCodec(*this).encode(c));
}

} // namespace gyrelle
