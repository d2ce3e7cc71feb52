// Writing the BMP file form: the bitmap's own header form, masks where used,
// the colour table and uncompressed rows in the bitmap's own row order.
#include "platform/AtomicFile.h"
#include "platform/Bitmap.h"
#include "platform/BmpLayout.h"
#include "platform/Exceptions.h"

#include <new>

namespace gyrelle {

std::vector<uint8_t> Bitmap::fileHeaders() const
{
    using namespace bmp;
    std::vector<uint8_t> out;
    if (width_ <= 0 || height_ <= 0)
        return out; // an empty bitmap is an empty file, which reads back as one
    const bool core = headerForm_ == HeaderForm::Core;
    const uint32_t headerSize = core ? kCoreHeaderSize : kInfoHeaderSize;
    const uint32_t maskBytes = bitFields_ ? 12 : 0;
    const uint32_t fullTable = bitCount_ <= 8 ? (1u << bitCount_) : 0;
    const uint32_t entries = bitCount_ <= 8 ? uint32_t(palette_.size()) : 0;
    const uint32_t tableBytes = entries * (core ? 3 : 4);
    const uint32_t offBits = uint32_t(kFileHeaderSize) + headerSize + maskBytes + tableBytes;
    const uint64_t imageBytes = uint64_t(stride_) * uint64_t(height_);
    const uint64_t fileSize = offBits + imageBytes;
    out.reserve(offBits);

    out.push_back('B');
    out.push_back('M');
    put32(out, fileSize > 0xFFFFFFFFu ? 0 : uint32_t(fileSize)); // 0: too large to state
    put32(out, 0);
    put32(out, offBits);

    put32(out, headerSize);
    if (core) {
        put16(out, uint32_t(width_));
        put16(out, uint32_t(height_));
        put16(out, 1);
        put16(out, uint32_t(bitCount_));
    } else {
        put32(out, uint32_t(width_));
        put32(out, topDown_ ? uint32_t(-int64_t(height_)) : uint32_t(height_));
        put16(out, 1);
        put16(out, uint32_t(bitCount_));
        put32(out, bitFields_ ? kBitFields : kRgb);
        put32(out, imageBytes > 0xFFFFFFFFu ? 0 : uint32_t(imageBytes));
        put32(out, uint32_t(xPelsPerMeter_));
        put32(out, uint32_t(yPelsPerMeter_));
        put32(out, entries == fullTable ? 0 : entries);
        put32(out, 0);
    }
    if (bitFields_)
        for (uint32_t m : masks_)
            put32(out, m);
    for (uint32_t i = 0; i < entries; ++i) {
        const Color c = palette_[i];
        out.push_back(blue(c));
        out.push_back(green(c));
        out.push_back(red(c));
        if (!core)
            out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> Bitmap::toBytes() const
{
    std::vector<uint8_t> out = fileHeaders();
    if (out.empty())
        return out;
    try {
        out.reserve(out.size() + stride_ * size_t(height_));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* r = row(topDown_ ? y : height_ - 1 - y);
        out.insert(out.end(), r, r + stride_);
    }
    return out;
}

// The same bytes as toBytes(), streamed: the rows go from the pixels to the
// file without a whole copy of the picture in memory.
void Bitmap::save(const std::string& fileName) const
{
    FileReplacement file(fileName);
    save(file);
}

void Bitmap::save(FileReplacement& file) const
{
    const std::vector<uint8_t> headers = fileHeaders();
    file.write([&](FileSink& sink) {
        if (headers.empty())
            return;
        sink.write(headers.data(), headers.size());
        for (int32_t y = 0; y < height_; ++y)
            sink.write(row(topDown_ ? y : height_ - 1 - y), stride_);
    });
}

} // namespace gyrelle
