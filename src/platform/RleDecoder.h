#pragma once
#include <cstddef>
#include <cstdint>

namespace gyrelle {

class Bitmap;

// Unpacks RLE8 (or, with rle4, RLE4) data into the bitmap's rows, which hold
// zeros beforehand. Runs and deltas that leave the bitmap are clipped; data
// that ends before the end-of-bitmap escape (and before the last row is done)
// raises EReadError.
void decodeRle(const uint8_t* data, size_t size, bool rle4, Bitmap& b);

} // namespace gyrelle
