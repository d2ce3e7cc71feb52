#pragma once
// Finds and loads gyrelle-cli's Qt image module on first use: beside the
// executable (the build folder), then in the installed place, the
// executable's folder followed by GYRELLE_QTIMAGE_DIR.
#include "cli/QtImageCodec.h"

namespace gyrelle::cli {

// The module's table; the module stays loaded until the process ends. Raises
// an Exception naming what was tried when it cannot be loaded, so only a PNG,
// JPEG or TIFF request fails and BMP work never depends on Qt.
const QtImageCodec& QtImageModule();

} // namespace gyrelle::cli
