// Reading the BMP file form: every standard header form, depth and
// compression, with every size and offset checked against the data at hand.
#include "platform/Bitmap.h"
#include "platform/BmpLayout.h"
#include "platform/Exceptions.h"
#include "platform/FileBytes.h"
#include "platform/ParallelFor.h"
#include "platform/PictureBudget.h"
#include "platform/PixelFormat.h"
#include "platform/RleDecoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace gyrelle {

namespace {

[[noreturn]] void badBitmap() { throw EInvalidGraphic(messages::kBadBitmap); }

bool validDepth(int bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

} // namespace

Bitmap Bitmap::headersFromBytes(const uint8_t* data, size_t size, PixelPlacement& where)
{
    using namespace bmp;
    if (size < kFileHeaderSize)
        throw EReadError();
    if (data[0] != 'B' || data[1] != 'M')
        badBitmap();
    const uint32_t offBits = u32(data + 10);
    if (size < kFileHeaderSize + 4)
        throw EReadError();
    const uint32_t headerSize = u32(data + 14);
    const uint64_t headerEnd = uint64_t(kFileHeaderSize) + headerSize;

    Bitmap b;
    int64_t width = 0;
    int64_t height = 0; // positive: bottom-up rows
    uint32_t planes = 0;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    if (headerSize == kCoreHeaderSize) {
        if (size < headerEnd)
            throw EReadError();
        const uint8_t* h = data + kFileHeaderSize;
        b.headerForm_ = HeaderForm::Core;
        width = u16(h + 4);
        height = u16(h + 6);
        planes = u16(h + 8);
        b.bitCount_ = u16(h + 10);
        if (b.bitCount_ == 16 || b.bitCount_ == 32)
            badBitmap();
    } else if (headerSize >= kInfoHeaderSize) {
        if (size < headerEnd)
            throw EReadError();
        const uint8_t* h = data + kFileHeaderSize;
        b.headerForm_ = HeaderForm::Info;
        width = i32(h + 4);
        height = i32(h + 8);
        planes = u16(h + 12);
        b.bitCount_ = u16(h + 14);
        compression = u32(h + 16);
        b.xPelsPerMeter_ = i32(h + 24);
        b.yPelsPerMeter_ = i32(h + 28);
        colorsUsed = u32(h + 32);
    } else {
        badBitmap();
    }

    if (planes != 1 || !validDepth(b.bitCount_) || width <= 0 || height == 0 ||
        height == std::numeric_limits<int32_t>::min())
        badBitmap();
    b.topDown_ = height < 0;
    if (b.topDown_)
        height = -height;

    switch (compression) {
    case kRgb:
        break;
    case kRle8:
        if (b.bitCount_ != 8 || b.topDown_ || headerSize == kOs2HeaderSize)
            badBitmap();
        break;
    case kRle4:
        if (b.bitCount_ != 4 || b.topDown_ || headerSize == kOs2HeaderSize)
            badBitmap();
        break;
    case kBitFields:
    case kAlphaBitFields:
        if ((b.bitCount_ != 16 && b.bitCount_ != 32) || headerSize == kOs2HeaderSize)
            badBitmap();
        b.bitFields_ = true;
        break;
    default:
        badBitmap();
    }

    // Bit-field masks: inside the longer headers, else right after the 40-byte one.
    uint64_t maskEnd = headerEnd;
    if (b.bitFields_) {
        const uint8_t* m = nullptr;
        if (headerSize >= 52) {
            m = data + kFileHeaderSize + 40;
        } else {
            maskEnd = headerEnd + (compression == kAlphaBitFields ? 16 : 12);
            if (size < maskEnd)
                throw EReadError();
            m = data + headerEnd;
        }
        for (int i = 0; i < 3; ++i) {
            b.masks_[i] = u32(m + 4 * i);
            if (!pixfmt::validMask(b.masks_[i], b.bitCount_))
                badBitmap();
        }
    } else if (b.bitCount_ == 16) {
        b.masks_[0] = 0x7C00u;
        b.masks_[1] = 0x03E0u;
        b.masks_[2] = 0x001Fu;
    } else if (b.bitCount_ >= 24) {
        b.masks_[0] = 0xFF0000u;
        b.masks_[1] = 0x00FF00u;
        b.masks_[2] = 0x0000FFu;
    }

    // The colour table: 3-byte entries in the core form, 4-byte ones otherwise;
    // the used-colours count, when given, says how many there are.
    const uint64_t fullTable = b.bitCount_ <= 8 ? (uint64_t(1) << b.bitCount_) : 0;
    const uint64_t entries = b.headerForm_ == HeaderForm::Core ? fullTable
                             : colorsUsed != 0                 ? colorsUsed
                                                               : fullTable;
    const uint64_t entrySize = b.headerForm_ == HeaderForm::Core ? 3 : 4;
    const uint64_t tableEnd = maskEnd + entries * entrySize;
    if (tableEnd > size)
        throw EReadError();
    const uint64_t kept = entries < fullTable ? entries : fullTable;
    b.palette_.reserve(size_t(kept));
    for (uint64_t i = 0; i < kept; ++i) {
        const uint8_t* e = data + maskEnd + i * entrySize;
        b.palette_.push_back(rgb(e[2], e[1], e[0]));
    }

    // Pixels start at the header's offset, unless it points back into the
    // headers or the table, as some writers leave it 0.
    const uint64_t pixelStart = offBits >= tableEnd ? offBits : tableEnd;

    const uint64_t stride = strideOf(uint64_t(width), b.bitCount_);
    const uint64_t total = stride * uint64_t(height); // width < 2^31, depth <= 32: no overflow
    if (total > maxPixelBytes())
        throw EOutOfMemory();
    b.width_ = int32_t(width);
    b.height_ = int32_t(height);
    b.stride_ = size_t(stride);
    where = {pixelStart, compression};
    return b;
}

Bitmap Bitmap::fromBytes(const uint8_t* data, size_t size)
{
    using namespace bmp;
    if (size == 0)
        return Bitmap();
    PixelPlacement where{};
    Bitmap b = headersFromBytes(data, size, where);
    checkPictureBudget(uint64_t(b.width_), uint64_t(b.height_), unsigned(b.bitCount_));
    const uint64_t pixelStart = where.start;
    const uint64_t total = uint64_t(b.stride_) * uint64_t(b.height_);
    const int64_t height = b.height_;
    const uint32_t compression = where.compression;

    if (compression == kRle8 || compression == kRle4) {
        try {
            b.pixels_.allocateZeroed(size_t(total));
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
        if (pixelStart > size)
            throw EReadError();
        decodeRle(data + pixelStart, size - size_t(pixelStart), compression == kRle4, b);
        return b;
    }

    if (pixelStart > size || size - pixelStart < total)
        throw EReadError();
    // Left unset: the loop below fills every byte, stride included, from
    // the data, which the check above shows to be long enough.
    try {
        b.pixels_.allocateUninitialised(size_t(total));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    const uint8_t* src = data + pixelStart;
    for (int64_t y = 0; y < height; ++y) {
        const int64_t fileRow = b.topDown_ ? y : height - 1 - y;
        std::memcpy(b.pixels_.data() + size_t(y) * b.stride_, src + size_t(fileRow) * b.stride_, b.stride_);
    }
    return b;
}

Bitmap Bitmap::formFromBytes(const uint8_t* data, size_t size, uint64_t& rowsAt, bool& runLength)
{
    using namespace bmp;
    PixelPlacement where{};
    Bitmap b = headersFromBytes(data, size, where);
    checkPictureBudget(uint64_t(b.width_), uint64_t(b.height_), unsigned(b.bitCount_));
    runLength = where.compression == kRle8 || where.compression == kRle4;
    const uint64_t total = uint64_t(b.stride_) * uint64_t(b.height_);
    if (!runLength && (where.start > size || size - where.start < total))
        throw EReadError();
    rowsAt = where.start;
    return b;
}

// The headers alone, checked as a load checks them, and for an uncompressed
// file its length against the rows it declares. Nothing is allocated for the
// pixels, so no budget applies.
GraphicSize Bitmap::readSize(const std::string& fileName)
{
    using namespace bmp;
    constexpr size_t kFirstBlock = 64 * 1024;
    InputFile file(fileName);
    const uint64_t size = file.size();
    if (size == 0)
        return GraphicSize{};
    std::vector<uint8_t> first(size_t(std::min<uint64_t>(size, kFirstBlock)));
    first.resize(file.readAt(0, first.data(), first.size()));
    PixelPlacement where{};
    Bitmap b;
    if (first.size() == size) {
        b = headersFromBytes(first.data(), first.size(), where);
    } else {
        try {
            b = headersFromBytes(first.data(), first.size(), where);
        } catch (const EReadError&) {
            // The headers need more than the first block.
            const std::vector<uint8_t> bytes = readFileBytes(fileName);
            b = headersFromBytes(bytes.data(), bytes.size(), where);
        }
    }
    if (where.start > size)
        throw EReadError();
    const uint64_t total = uint64_t(b.stride_) * uint64_t(b.height_);
    if (where.compression != kRle8 && where.compression != kRle4 && size - where.start < total)
        throw EReadError();
    return GraphicSize{b.width_, b.height_};
}

// Uncompressed files go from the file straight into the pixel buffer, so the
// file's bytes and the pixels are never held twice. Anything unusual (run-
// length files, headers or tables running past the first block) takes the
// whole-file path, which checks everything against the whole file.
Bitmap Bitmap::load(const std::string& fileName)
{
    using namespace bmp;
    constexpr size_t kFirstBlock = 64 * 1024;
    InputFile file(fileName);
    const uint64_t size = file.size();
    std::vector<uint8_t> first(size_t(std::min<uint64_t>(size, kFirstBlock)));
    first.resize(file.readAt(0, first.data(), first.size()));
    if (first.size() == size) // a small file: whole in the first block
        return fromBytes(first.data(), first.size());

    PixelPlacement where{};
    Bitmap b;
    try {
        b = headersFromBytes(first.data(), first.size(), where);
    } catch (const EReadError&) {
        // The headers need more than the first block: read the whole file.
        const std::vector<uint8_t> bytes = readFileBytes(fileName);
        return fromBytes(bytes.data(), bytes.size());
    }
    // Before anything else is read: a run-length file is small whatever the
    // picture it declares.
    checkPictureBudget(uint64_t(b.width_), uint64_t(b.height_), unsigned(b.bitCount_));
    if (where.compression == kRle8 || where.compression == kRle4) {
        const std::vector<uint8_t> bytes = readFileBytes(fileName);
        return fromBytes(bytes.data(), bytes.size());
    }

    const uint64_t total = uint64_t(b.stride_) * uint64_t(b.height_);
    if (where.start > size || size - where.start < total)
        throw EReadError();
    // Left unset: readPieces either places all `total` bytes (each row whole,
    // padding included) or throws "Erreur de lecture du flux" (a file cut
    // short or shrunk meanwhile, a failed read), and then `b` goes with the
    // exception, unread. So no byte the file did not give is ever seen.
    try {
        b.pixels_.allocateUninitialised(size_t(total));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    // File row r (bottom-up: the lowest first) is buffer row height − 1 − r.
    const bool topDown = b.topDown_;
    const int32_t height = b.height_;
    uint8_t* pixels = b.pixels_.data();
    const size_t stride = b.stride_;
    auto readRows = [&](uint64_t firstRow, uint64_t rowCount) {
        file.readPieces(where.start + firstRow * stride, rowCount * stride, [&](uint64_t at, size_t& length) {
            const uint64_t fileRow = firstRow + at / stride;
            const size_t within = size_t(at % stride);
            length = stride - within;
            const uint64_t bufferRow = topDown ? fileRow : uint64_t(height) - 1 - fileRow;
            return pixels + bufferRow * stride + within;
        });
    };
    // A large picture is read in two halves at once: copying it out of the
    // file cache and faulting in its fresh pages is the whole cost, and it
    // shares out over two cores. Either half failing fails the load, the
    // upper half's failure first, as a read from the top would meet it.
    constexpr uint64_t kSplitBytes = uint64_t(16) << 20;
    const uint64_t half = uint64_t(height) / 2;
    const unsigned threads = total < kSplitBytes ? 1 : std::min(coreCount(), 2u);
    parallelFor(threads, threads, [&](int64_t piece, unsigned) {
        if (threads == 1)
            readRows(0, uint64_t(height));
        else if (piece == 0)
            readRows(0, half);
        else
            readRows(half, uint64_t(height) - half);
    });
    return b;
}

} // namespace gyrelle
