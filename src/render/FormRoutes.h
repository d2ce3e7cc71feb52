#pragma once
// The routes CubeFaces and DomeFrame (OutputForms.h says what they make).
#include "imagefiles/ImageWriter.h"
#include "render/ProjectRoute.h"

#include <functional>

namespace gyrelle::render {

// Checks, in the order every route keeps (ProjectRoute.h): the form's sizes
// against the pixel limit, output forms the files cannot hold, every output
// file opened; then the pixels read and each file made in bands.
// `settingsFor` gives a file's write settings for the form it is written in.
void ProjectForm(TextureSource& texture, const OutputTarget& target, const Projection& projection,
                 const std::function<imagefiles::WriteSettings(const imagefiles::RasterForm&)>& settingsFor);

} // namespace gyrelle::render
