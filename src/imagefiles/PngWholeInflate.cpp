#include "imagefiles/PngWholeInflate.h"

#include "imagefiles/ImageFileError.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

// The compressed data is held whole while it is inflated: beyond this, the
// streaming reader's few hundred KiB keep the peak memory near the texture's.
constexpr uint64_t kLargestFile = uint64_t(64) << 20;

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The IDAT chunks' data, one after the other. False for a file cut short,
// IDAT chunks that are not in one run, or no IEND. A chunk whose CRC does
// not match is reported at once: the data would then most likely also fail
// to inflate, and the checksum is the fault that says what happened.
bool gatherImageData(ByteSource& source, std::vector<uint8_t>& data)
{
    data.reserve(size_t(source.size()));
    uint64_t at = 8; // past the signature
    bool inRun = false, runEnded = false;
    for (;;) {
        uint8_t head[8];
        if (source.readAt(at, head, 8) < 8)
            return false;
        const uint32_t length = bigEndian32(head);
        if (length > 0x7FFFFFFFu || at + 12 + length > source.size())
            return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            return inRun;
        if (std::memcmp(head + 4, "IDAT", 4) != 0) {
            runEnded = inRun;
            at += 12 + uint64_t(length);
            continue;
        }
        if (runEnded)
            return false;
        inRun = true;
        const size_t start = data.size();
        data.resize(start + length);
        uint8_t crc[4];
        if (source.readAt(at + 8, data.data() + start, length) < length || source.readAt(at + 8 + length, crc, 4) < 4)
            return false;
        const uint32_t computed = libdeflate_crc32(libdeflate_crc32(0, head + 4, 4), data.data() + start, length);
        if (computed != bigEndian32(crc))
            failDamaged(FileKind::Png, "a checksum does not match");
        at += 12 + uint64_t(length);
    }
}

// Branch-free, so that the compiler keeps it out of the loop's jumps.
inline uint8_t paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return uint8_t(pa <= pb && pa <= pc ? a : bc);
}

// One row unfiltered from `in` to `out`, which may lie up to a row's length
// before `in` in the same buffer (every byte is read before the one at its
// place is written). `above` is the unfiltered row before, or zeros.
bool unfilterRow(int type, const uint8_t* in, uint8_t* out, const uint8_t* above, size_t length, size_t bpp)
{
    const size_t head = std::min(bpp, length);
    switch (type) {
    case 0:
        std::memmove(out, in, length);
        return true;
    case 1:
        for (size_t i = 0; i < head; ++i)
            out[i] = in[i];
        for (size_t i = head; i < length; ++i)
            out[i] = uint8_t(in[i] + out[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < length; ++i)
            out[i] = uint8_t(in[i] + above[i]);
        return true;
    case 3:
        for (size_t i = 0; i < head; ++i)
            out[i] = uint8_t(in[i] + (above[i] >> 1));
        for (size_t i = head; i < length; ++i)
            out[i] = uint8_t(in[i] + ((out[i - bpp] + above[i]) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < head; ++i)
            out[i] = uint8_t(in[i] + above[i]);
        for (size_t i = head; i < length; ++i)
            out[i] = uint8_t(in[i] + paeth(out[i - bpp], above[i], above[i - bpp]));
        return true;
    }
    return false;
}

void swapPairs(uint8_t* row, size_t length)
{
    for (size_t i = 0; i + 1 < length; i += 2)
        std::swap(row[i], row[i + 1]);
}

struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(d); }
};

} // namespace

bool wholeInflateFits(const ByteSource& source)
{
    return source.size() <= kLargestFile;
}

bool inflateWholePng(ByteSource& source, Raster& raster)
{
    const size_t rowBytes = raster.stride();
    const uint32_t height = raster.height();
    const size_t bpp = size_t(raster.layout().bytesPerPixel());
    const bool sixteen = raster.layout().bitsPerSample == 16;
    if (height == 0 || rowBytes == 0)
        return false;

    std::vector<uint8_t> compressed;
    if (!gatherImageData(source, compressed))
        return false;
    // Each row is its filter byte and its bytes, one after the other, the
    // first byte where the raster's pixels begin.
    const size_t line = rowBytes + 1;
    uint8_t* const buffer = raster.row(0);
    Decompressor inflater;
    if (!inflater.d)
        return false;
    size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(inflater.d, compressed.data(), compressed.size(), buffer,
                                                                line * height, &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != line * height)
        return false;
    std::vector<uint8_t>().swap(compressed);

    // Row y moves back by y + 1 bytes to its place in the raster as it is
    // unfiltered; the rows above are in place already. 16-bit samples are
    // put in the machine's order a row late, once the row below no longer
    // needs them as the file has them.
    const std::vector<uint8_t> zeros(rowBytes, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = buffer + size_t(y) * line;
        const int type = in[0];
        uint8_t* out = raster.row(y);
        const uint8_t* above = y == 0 ? zeros.data() : raster.row(y - 1);
        if (!unfilterRow(type, in + 1, out, above, rowBytes, bpp))
            return false;
        if (sixteen && y > 0)
            swapPairs(raster.row(y - 1), rowBytes);
    }
    if (sixteen)
        swapPairs(raster.row(height - 1), rowBytes);
    return true;
}

} // namespace gyrelle::imagefiles
