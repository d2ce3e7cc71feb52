#include "platform/BlockCopy.h"

#include "platform/PixelCopier.h"

namespace gyrelle {

namespace {
// A source position that lies outside every bitmap, for corners so far out
// that adding the offset would leave the 32-bit range.
int32_t SourcePosition(int32_t corner, int32_t offset)
{
    const int64_t p = int64_t(corner) + offset;
    return p < 0 || p > INT32_MAX ? -1 : int32_t(p);
}
} // namespace

void CopyBlock(const Bitmap& src, int32_t column, int32_t row, Bitmap& dst)
{
    if (dst.width() <= 0 || dst.height() <= 0)
        return;
    const PixelCopier copier(src, dst);
    for (int32_t y = 0; y < dst.height(); ++y) {
        const int32_t sy = SourcePosition(row, y);
        for (int32_t x = 0; x < dst.width(); ++x)
            copier.copy(SourcePosition(column, x), sy, x, y);
    }
}

} // namespace gyrelle
