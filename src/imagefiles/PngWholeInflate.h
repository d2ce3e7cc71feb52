#pragma once
// A PNG's pixels decoded in one go: every IDAT chunk gathered, the zlib
// stream inflated in one call by libdeflate (several times the speed of
// inflating it piece by piece) straight into the raster, and the rows
// unfiltered in place. Only for pictures of whole-byte samples stored without
// interlace whose file is small enough to hold beside the texture. Anything
// else, and any fault but a chunk's CRC that does not match, is left to the
// streaming reader, which then reads the file again and says what is wrong
// with it.
#include "imagefiles/ByteSource.h"
#include "imagefiles/Raster.h"

#include <cstddef>

namespace gyrelle::imagefiles {

// The bytes a raster of `height` rows needs past its pixels for
// inflateWholePng: the filter byte of each row.
inline size_t wholeInflateSpare(uint32_t height) { return height; }

// Whether the file is one this path takes (its size only; the form is the
// caller's to check).
bool wholeInflateFits(const ByteSource& source);

// Decodes the pixels into `raster` (allocated with wholeInflateSpare bytes to
// spare); 16-bit samples end in the machine's order. False, with the
// raster's contents undefined, when the file is anything but a sound one;
// "PNG file is damaged (a checksum does not match)" for an IDAT chunk's CRC.
bool inflateWholePng(ByteSource& source, Raster& raster);

} // namespace gyrelle::imagefiles
