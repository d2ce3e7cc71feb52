#include "app/CropOrigin.h"

#include <algorithm>

namespace gyrelle::app {

namespace {
// 32-bit results that wrap like the machine words they always were, instead
// of the undefined overflow of signed C++ arithmetic.
int32_t Mul32(int32_t a, int32_t b) { return int32_t(int64_t(a) * int64_t(b)); }
int32_t Sub32(int32_t a, int32_t b) { return int32_t(int64_t(a) - int64_t(b)); }
} // namespace

CropCorner CropOrigin(int32_t X, int32_t Y, int32_t W)
{
    CropCorner c;
    c.column = std::min(Sub32(W, 512), std::max(0, Sub32(Mul32(X, W) / 512, 256)));
    c.row = std::min(Sub32(W / 2, 256), std::max(0, Sub32(Mul32(Y, W) / 512, 128)));
    return c;
}

} // namespace gyrelle::app
