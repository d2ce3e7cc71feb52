#pragma once
// Output rows made band by band and handed to a file's writer as they are
// finished, so that the output is never whole in memory.
#include "imagefiles/ImageForm.h"
#include "imagefiles/ImageWriter.h"

#include <cstdint>
#include <functional>

namespace gyrelle::render {

// Rows 0 … made.height − 1 in bands of `bandRows`: make(rows, y0, count)
// fills rows y0 … y0 + count − 1 of `made`'s form (rows made.rowBytes()
// apart); they are brought to `written`'s form where it differs
// (RowConversion) and written in order, while the next bands are made
// (platform/BandPipeline.h, a few bands ahead: the encoder often has a single
// stream, so a single core). done(y0 + count) follows each band's write.
// Running out of memory for the bands is EOutOfMemory.
void WriteInBands(const imagefiles::RasterForm& made, const imagefiles::RasterForm& written, uint32_t bandRows,
                  imagefiles::RowWriter& writer,
                  const std::function<void(uint8_t* rows, uint32_t y0, uint32_t count)>& make,
                  const std::function<void(uint32_t rowsDone)>& done);

} // namespace gyrelle::render
