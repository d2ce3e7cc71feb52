#pragma once
// The projection through a filter, or at another output size, of a picture
// held at its own depth (FilteredBitmap.h's geometry): the output rows
// are made in bands on every core and handed to a writer as they are
// finished, so the output is never whole in memory.
#include "imagefiles/ImageWriter.h"
#include "imagefiles/Raster.h"
#include "projection/MappingSetup.h"
#include "projection/ProjectionKernel.h"
#include "projection/filters/FilterKind.h"
#include "projection/filters/FilteredBitmap.h"

namespace gyrelle::render {

// `texture` is in FilterableForm for any filter but nearest; nearest copies
// the samples of the texture pixel under each output pixel's centre, palette
// indices and all. The filtered rows have the texture's form at `size`;
// `outputForm` is that or, for a file that holds less (JPEG), its 8-bit grey
// or RGB form (RowConversion). Progress goes by rows, in whole percent.
void ProjectFilteredBands(const MappingSetup& setup, const imagefiles::Raster& texture, FilterKind filter,
                            OutputSize size, const imagefiles::RasterForm& outputForm,
                            imagefiles::RowWriter& writer, const ProgressReport& progress);

} // namespace gyrelle::render
