#pragma once
// The projection of a picture held at its own depth: every output pixel of
// rows 0 … H − 1 takes the samples of the texture pixel MapToSource gives it,
// copied exactly (16-bit, float, palette indices alike); a position outside
// the texture gives black. Rows from H down are the texture's own. The rows
// go to a writer in bands as they are finished, so the output is never whole
// in memory.
#include "imagefiles/ImageWriter.h"
#include "imagefiles/Raster.h"
#include "projection/MappingSetup.h"
#include "projection/ProjectionKernel.h"

namespace gyrelle::render {

// The output has the texture's size; `outputForm` is the texture's form or,
// for files that hold less, its 8-bit grey or RGB form (RowConversion). A
// mapping fault ends the command with the fault of the first failing pixel
// in column-major order, before any row is written. Progress goes by rows,
// in whole percent.
void ProjectExactBands(const MappingSetup& setup, const imagefiles::Raster& texture,
                   const imagefiles::RasterForm& outputForm, imagefiles::RowWriter& writer,
                   const ProgressReport& progress);

// The samples of black in a form: zero colour, full alpha; for a palette the
// first entry nearest to black.
std::vector<uint8_t> BlackPixel(const imagefiles::RasterForm& form);

} // namespace gyrelle::render
