#pragma once
// Where a star really is near a roughly clicked position: the brightness
// centroid of the pixels within a radius, the local background taken off,
// moved to and taken again until it stays put.
#include "calibration/SkyDirection.h"
#include "platform/Bitmap.h"

namespace gyrelle {

struct CentroidResult {
    enum class Status {
        Settled,  // moved less than the tolerance in its last step
        NoLight,  // nothing above the background within the radius
        Unsettled, // still moving after the last step allowed
        Wandered, // went further than twice the radius from the start: another object pulled it
    };
    Status status;
    PixelPoint point; // where it ended; inside the image's columns, wrapped
};

struct CentroidOptions {
    long double radius;             // pixels; pixel centres within it count
    long double tolerance = 0.01L;  // a step shorter than this ends the search
    int maxSteps = 100;
};

// Brightness is the luminance of each pixel's colour. The background is a
// plane fitted to the ring between the radius and twice the radius (at least
// two pixels wide), other stars in the ring left out, so that a slope or glow
// under the star does not drag it. Columns wrap around the sky; rows stop at
// the image's top and bottom.
CentroidResult BrightnessCentroid(const Bitmap& image, PixelPoint start, const CentroidOptions& options);

} // namespace gyrelle
