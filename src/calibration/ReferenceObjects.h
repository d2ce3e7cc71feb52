#pragma once
// The two reference objects and how far a mapped reference position falls
// from the object's texture position.
#include "platform/ExtendedMath.h"
#include "projection/MapToSource.h"

#include <cstdint>

namespace gyrelle {

struct ReferenceObject {
    int32_t textureColumn;
    int32_t textureRow;
    int32_t referenceColumn; // taken as an output pixel of the mapping
    int32_t referenceRow;
};

struct ReferencePair {
    ReferenceObject first;
    ReferenceObject second;
};

// The Euclidean distance in pixels, in extended. The differences are taken
// exactly and the squares and their sum in extended: for every position a
// texture can hold this is the 32-bit integer arithmetic the users know, bit
// for bit (sums below 2^63 are exact in a 64-bit significand), and far beyond
// it the distance is merely rounded instead of wrapping into nonsense.
inline Extended objectDistance(const ReferenceObject& object, SourcePixel at)
{
    const Extended dc = Extended(int64_t(object.textureColumn) - at.column);
    const Extended dr = Extended(int64_t(object.textureRow) - at.row);
    return xm::Sqrt(xm::Add(xm::Mul(dc, dc), xm::Mul(dr, dr)));
}

} // namespace gyrelle
