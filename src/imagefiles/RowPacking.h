#pragma once
// Rows between the raster's representation (machine-order samples, one byte
// per sample below 8 bits) and a file's (16-bit samples big- or little-endian,
// narrow samples packed high bits first, as PNG and TIFF both pack them).
#include "imagefiles/ImageForm.h"

#include <cstddef>
#include <cstdint>

namespace gyrelle::imagefiles {

// Bytes of one packed row.
size_t packedRowBytes(const RasterForm& form);

// One row into `out` (packedRowBytes long); 16-bit samples in big-endian
// order when `bigEndian`, else as they are.
void packRow(const RasterForm& form, const uint8_t* row, uint8_t* out, bool bigEndian);

} // namespace gyrelle::imagefiles
