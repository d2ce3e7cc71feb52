#pragma once
// --cube, --cube-layout, --cube-preset, --cube-up, --dome, --fov, --tilt and
// --azimuth of "project": a cube map or a dome frame instead of the
// equirectangular sky (render/OutputForms.h).
#include "cli/CliArguments.h"
#include "render/OutputForms.h"

#include <optional>

namespace gyrelle::cli {

struct RequestedForm {
    std::optional<render::CubeOutput> cube;
    std::optional<render::DomeOutput> dome;
    std::optional<render::CubeTextureInput> textureCube; // --texture-cube LAYOUT[:PRESET[:UP]]
};

// What the options ask for; nothing of either without them. Any cube option
// asks for a cube map (--cube auto or no --cube: faces of the texture's
// width / 4). A malformed value, a size below 1 pixel, a field of view
// outside (0, 360], a dome option without --dome, both forms at once, or a
// form with --size or --width is a UsageError (exit status 2).
RequestedForm RequestedOutputForm(const ProjectArguments& arguments);

} // namespace gyrelle::cli
