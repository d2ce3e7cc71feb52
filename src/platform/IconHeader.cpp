/*
 * Checks every directory entry, then takes the size from the first; the images themselves are not
 * read.
 */
#include "platform/BmpLayout.h"
#include "platform/Exceptions.h"
#include "platform/GraphicSize.h"

namespace gyrelle {

GraphicSize readIconSize(const uint8_t* data, size_t size)
{
    using bmp::u16;
    using bmp::u32;
    constexpr size_t kDirSize = 6;
    constexpr size_t kEntrySize = 16;
    const auto bad = [] { return EInvalidGraphic(messages::kBadIcon); };
    if (size < kDirSize || u16(data) != 0 || u16(data + 2) != 1)
        throw bad();
    const size_t count = u16(data + 4);
    // size is at least 6 here, so the subtraction cannot wrap; two entries need 38 bytes in all.
    if (count == 0 || size - kDirSize < count * kEntrySize)
        throw bad();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kDirSize + i * kEntrySize;
        // 64 bits wide, so that offset + bytes below cannot wrap around and pass the size test.
        const uint64_t bytes = u32(e + 8);
        const uint64_t offset = u32(e + 12);
        if (bytes == 0 || offset < kDirSize + count * kEntrySize || offset + bytes > size)
            throw bad();
    }
    const uint8_t* first = data + kDirSize;
    // A stored 0 stands for 256.
    return GraphicSize{first[0] == 0 ? 256 : first[0], first[1] == 0 ? 256 : first[1]};
}

} // namespace gyrelle
