#include "render/BandSize.h"

#include <algorithm>

namespace gyrelle::render {

uint32_t BandRows(BandWork work, size_t rowBytes)
{
    rowBytes = std::max<size_t>(rowBytes, 1);
    switch (work) {
    case BandWork::ExactCopy:
        return uint32_t(std::clamp<size_t>((size_t(2) << 20) / rowBytes, 1, 4096));
    case BandWork::Filtered:
        return uint32_t(std::clamp<size_t>((size_t(8) << 20) / rowBytes / kFilteredSliceRows, 1, 256))
               * kFilteredSliceRows;
    case BandWork::HealpixSky:
        // A map is read whole, so its output's bands in flight are what
        // comes on top of it: 2 MiB, a few slices for every core.
        return uint32_t(std::clamp<size_t>((size_t(2) << 20) / rowBytes / kFilteredSliceRows, 1, 256))
               * kFilteredSliceRows;
    case BandWork::BitmapStream:
        break;
    case BandWork::BmpRows:
        // Written as they lie, so the system's copy into the file finds them
        // still in the cache: 1 MiB (smaller bands cost more in setting up
        // each than they save).
        return uint32_t(std::clamp<size_t>((size_t(1) << 20) / rowBytes, 1, 4096));
    }
    return uint32_t(std::clamp<size_t>((size_t(8) << 20) / rowBytes, 1, 4096));
}

} // namespace gyrelle::render
