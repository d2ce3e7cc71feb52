/*
 * Walks the data as byte pairs, moving a cursor (x, y) that starts at the bottom left. Pixels
 * outside the bitmap are dropped, yet the cursor still moves past them. When EReadError is thrown,
 * the pixels already written stay in the bitmap.
 */
#include "platform/RleDecoder.h"

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/PixelFormat.h"

namespace gyrelle {

void decodeRle(const uint8_t* data, size_t size, bool rle4, Bitmap& b)
{
    const int bitCount = rle4 ? 4 : 8;
    const int64_t width = b.width();
    const int64_t height = b.height();
    int64_t x = 0;
    int64_t y = 0; // counted from the bottom row, as the file stores them
    size_t pos = 0;
    auto put = [&](int64_t px, uint32_t index) {
        if (px < width && y < height)
            pixfmt::writeRaw(b.row(int32_t(height - 1 - y)), int32_t(px), bitCount, index);
    };
    while (y < height) {
        if (size - pos < 2)
            throw EReadError();
        const uint32_t count = data[pos];
        const uint32_t value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // RLE4 alternates the two nibbles, high one first: count 3 with value 0x5A stores 5,
            // 10, 5.
            for (uint32_t i = 0; i < count; ++i)
                put(x + i, rle4 ? ((i & 1) ? value & 0xFu : value >> 4) : value);
            x += count;
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return;
        } else if (value == 2) { // delta
            if (size - pos < 2)
                throw EReadError();
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else { // absolute run, padded to a 16-bit boundary
            // Five RLE4 pixels take (5 + 1) / 2 = 3 bytes, and pos then moves on by 4.
            const size_t bytes = rle4 ? (value + 1) / 2 : value;
            if (size - pos < bytes)
                throw EReadError();
            for (uint32_t i = 0; i < value; ++i) {
                const uint32_t byte = data[pos + (rle4 ? i / 2 : i)];
                put(x + i, rle4 ? ((i & 1) ? byte & 0xFu : byte >> 4) : byte);
            }
            x += value;
            pos += bytes + (bytes & 1);
            // The last pad byte may be absent; without this clamp the unsigned size - pos would
            // wrap and let reads run past the data.
            if (pos > size)
                pos = size;
        }
    }
}

} // namespace gyrelle
