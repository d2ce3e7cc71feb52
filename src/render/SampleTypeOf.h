#pragma once
// How the filters read a raster's samples, from its layout: the one mapping,
// so that no route reads half floats as 16-bit integers.
#include "imagefiles/ImageForm.h"
#include "projection/filters/SphereRaster.h"

namespace gyrelle::render {

inline SampleType SampleTypeOf(const imagefiles::PixelLayout& l)
{
    if (l.kind == imagefiles::SampleKind::Float)
        return SampleType::F32;
    if (l.kind == imagefiles::SampleKind::Half)
        return SampleType::F16;
    return l.bitsPerSample == 16 ? SampleType::U16 : SampleType::U8;
}

} // namespace gyrelle::render
