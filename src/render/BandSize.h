#pragma once
// How many output rows each band of a route holds: the one place the band
// sizes are decided.
//
// A band is the unit the mapping hands to the writer (OutputBands.h keeps
// three in flight). Small bands let the encoder start soon after the mapping
// does and end soon after it, and the bands in flight cost few fresh pages;
// a band must still hold several TIFF strips (work for every core of the
// encoder) and, when filtered, enough slices for every core. Filtered rows
// cost more to make than copied ones, so their bands are larger: three of
// them still cover a PNG writer's batch.
#include <cstddef>
#include <cstdint>

namespace gyrelle::render {

enum class BandWork {
    ExactCopy,    // the exact mapping, samples copied
    Filtered,     // the sampling map through a sampler
    BitmapStream, // a 24-bit bitmap mapped band by band, its rows reordered to RGB
    BmpRows,      // a 24-bit bitmap mapped band by band into a BMP file, its rows written as they are
    HealpixSky,   // a HEALPix map's float rows: small bands, the map itself being the memory
};

// Rows of a filtered band are shared out over the cores in slices of this
// many, small enough to even out rows of unequal cost (the area filter's
// footprints grow near a texture pole).
inline constexpr int32_t kFilteredSliceRows = 16;

// Rows per band for output rows of `rowBytes` bytes; at least 1.
uint32_t BandRows(BandWork work, size_t rowBytes);

} // namespace gyrelle::render
