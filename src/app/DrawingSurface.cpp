/*
 * Puts a blank bitmap into an empty picture on first use, then hands out the stored bitmap by
 * reference.
 */
#include "app/DrawingSurface.h"

namespace gyrelle::app {

gyrelle::Bitmap& DrawingSurface(PictureArea& area)
{
    if (area.picture().isEmpty()) {
        gyrelle::Picture blank;
        blank.setBitmap(gyrelle::Bitmap::filled(area.width(), area.height(), kScreenBitCount, kWhite));
        area.setPicture(std::move(blank));
    }
    return area.picture().bitmap();
}

} // namespace gyrelle::app
