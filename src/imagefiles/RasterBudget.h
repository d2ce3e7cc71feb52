#pragma once
// The one place that decides whether a decoded picture may be made. Every
// reader asks here after reading the header and before allocating anything
// the size of the picture, so limits put here hold for every format.
#include "imagefiles/ImageForm.h"

#include <cstdint>

namespace gyrelle::imagefiles {

// Raises EOutOfMemory ("Mémoire insuffisante") when the form's pixels cannot
// be held: more bytes than a size_t counts, or more than the budget below;
// and first what platform/PictureBudget.h raises (the pixel limit, the memory
// available).
void checkRasterFits(const RasterForm& form);

// The largest decoded picture allowed, in bytes (by default: no limit beyond
// the address space). Lowered by the fuzzers to keep their runs small.
uint64_t maxRasterBytes();
void setMaxRasterBytes(uint64_t bytes);

// The most scans a JPEG may have (by default 1000, as libjpeg-turbo's own
// tools take); beyond it the file is refused. A progressive file has about
// ten; each scan is a pass over the whole picture's coefficients.
int maxJpegScans();
void setMaxJpegScans(int scans);

} // namespace gyrelle::imagefiles
