#pragma once
// A texture made ready for blending. A filter mixes neighbouring samples, so
// the samples must be values on a scale, not names or flags:
//   - palette indices are looked up: 8-bit RGB, or 8-bit RGBA when an entry
//     of the palette is less than opaque (a blend of palette colours is
//     rarely one of them, so the output cannot keep the palette);
//   - grey of 1, 2 or 4 bits is brought to 8-bit grey (0 … 255);
//   - a PNG's transparent colour (tRNS) becomes an alpha channel: the pixels
//     of that colour transparent, the others opaque, at the texture's depth.
//     It is kept, not dropped: a sky with a transparent background stays
//     transparent, and its edges blend without a fringe of the keyed colour.
// Every other form (8 and 16-bit grey, grey and alpha, RGB, RGBA, float) is
// filtered as it is.
#include "imagefiles/ImageForm.h"
#include "imagefiles/Raster.h"

namespace gyrelle::render {

// The form the texture of form `texture` is filtered in, and so the form of
// the filtered output (before an output kind that holds less brings it down).
imagefiles::RasterForm FilterableForm(const imagefiles::RasterForm& texture);

// The texture in FilterableForm: itself when that is its form, else a new
// raster (checked against the memory available before it is allocated).
imagefiles::Raster FilterableTexture(imagefiles::Raster texture);

// `rows` rows of `width` pixels of form `from` brought to FilterableForm
// (copied as they are when that is their form), for a texture read in parts.
void MakeFilterableRows(const imagefiles::RasterForm& from, const uint8_t* in, size_t inStride, uint8_t* out,
                        size_t outStride, uint32_t width, uint32_t rows);

} // namespace gyrelle::render
