#pragma once
// Where the compare crop starts in its source picture. Pure 32-bit integer
// arithmetic, wrap-around of the products included, so that a press gives the
// same corner on every machine and with every compiler.
#include <cstdint>

namespace gyrelle::app {

struct CropCorner {
    int32_t column = 0;
    int32_t row = 0;
    friend bool operator==(const CropCorner&, const CropCorner&) = default;
};

// The crop of 512 x 256 pixels centred on the picture pixel that lies under
// the pointer (X, Y) in the stretched 512 x 256 display of a picture W pixels
// wide, taken to be W div 2 high, then pushed back inside the picture. The
// lower bound comes first and the upper bound last, so a picture narrower
// than the crop gives a negative corner.
CropCorner CropOrigin(int32_t X, int32_t Y, int32_t W);

} // namespace gyrelle::app
