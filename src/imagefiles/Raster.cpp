/*
 * Makes rasters whose memory is requested only once the form has passed the budget check, so a
 * refused size raises before any pixels are allocated.
 */
#include "imagefiles/Raster.h"

#include "imagefiles/RasterBudget.h"
#include "platform/Exceptions.h"

#include <new>

namespace gyrelle::imagefiles {

Raster Raster::uninitialised(const RasterForm& form, size_t spareBytes)
{
    checkRasterFits(form);
    Raster r;
    r.form_ = form;
    r.stride_ = form.rowBytes();
    try {
        r.pixels_.allocateUninitialised(size_t(form.pixelBytes()) + spareBytes);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    return r;
}

} // namespace gyrelle::imagefiles
