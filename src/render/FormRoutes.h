#pragma once
// The routes CubeFaces, DomeFrame and CubeTexture (OutputForms.h says what
// they make).
#include "imagefiles/ImageWriter.h"
#include "render/ProjectRoute.h"

#include <functional>
#include <string>
#include <vector>

namespace gyrelle::render {

using SettingsFor = std::function<imagefiles::WriteSettings(const imagefiles::RasterForm&)>;

// Checks, in the order every route keeps (ProjectRoute.h): the form's sizes
// against the pixel limit, output forms the files cannot hold, every output
// file opened; then the pixels read and each file made in bands.
// `settingsFor` gives a file's write settings for the form it is written in.
void ProjectForm(TextureSource& texture, const OutputTarget& target, const Projection& projection,
                 const SettingsFor& settingsFor);

// A cube map texture, its files opened (`faces`: the six faces, or the one
// laid-out image) into an equirectangular sky (projection.size, by default
// 4N × 2N), a cube map or a dome frame. Faces that differ in size or are
// not square, and a laid-out image whose sides do not divide into the
// layout's square cells, are refused before anything is read or written.
void ProjectCubeTexture(std::vector<TextureSource>& faces, const CubeTextureInput& cube, const OutputTarget& target,
                        const Projection& projection, const SettingsFor& settingsFor);

} // namespace gyrelle::render
