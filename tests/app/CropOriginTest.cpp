// Where the compare crop starts, for the pointer positions and picture widths
// the view meets.
#include "app/CropOrigin.h"

#include <gtest/gtest.h>

#include <ostream>

namespace gyrelle::app {

inline void PrintTo(const CropCorner& c, std::ostream* os)
{
    *os << "(" << c.column << ", " << c.row << ")";
}

namespace {

TEST(CropOrigin, Table)
{
    struct Case {
        int32_t X, Y, W;
        CropCorner corner;
    };
    const Case cases[] = {
        // A 4096 x 2048 picture: top-left, centre on pixel (2048, 1024), bottom-right.
        {0, 0, 4096, {0, 0}},
        {256, 128, 4096, {1792, 896}},
        {511, 255, 4096, {3584, 1792}},
        // 300000 div 512 = 585 and 100000 div 512 = 195; then both upper bounds.
        {300, 100, 1000, {329, 67}},
        {511, 255, 1000, {488, 244}},
        // Narrower than the crop: the upper bound wins, wherever the pointer.
        {0, 0, 256, {-256, -128}},
        {256, 128, 256, {-256, -128}},
        {511, 255, 256, {-256, -128}},
        {-300, 900, 256, {-256, -128}},
        // Releases outside the output image: left of it and above, right of it and below.
        {-1, -1, 4096, {0, 0}},
        {-512, 100, 4096, {0, 672}},
        {512, 256, 4096, {3584, 1792}},
        {1500, 300, 4096, {3584, 1792}},
        // A reference picture that is still empty, and the white one it then gets.
        {256, 128, 0, {-512, -256}},
        {511, 255, 512, {0, 0}},
        // Truncation toward zero: 1 x 1000 div 512 = 1, -1 x 1000 div 512 = -1.
        {1, 1, 1000, {0, 0}},
        {257, 129, 1000, {245, 123}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropOrigin(c.X, c.Y, c.W), c.corner) << "X=" << c.X << " Y=" << c.Y << " W=" << c.W;
}

// The products are 32-bit: a pointer far out over a very wide picture wraps
// around as the machine word does, and lands on the lower bound, not beyond.
TEST(CropOrigin, ProductsWrapAt32Bits)
{
    // 70000 x 40000 = 2800000000 wraps to -1494967296; div 512 = -2919857.
    EXPECT_EQ(CropOrigin(70000, 0, 40000).column, 0);
    EXPECT_EQ(CropOrigin(30000, 0, 40000).column, 40000 - 512); // 1200000000 still fits
}

} // namespace
} // namespace gyrelle::app
