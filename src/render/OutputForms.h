#pragma once
// The output forms besides the equirectangular sky: cube maps and fulldome
// frames (their geometry in projection/forms/), asked for through
// Projection::cube or Projection::dome and made by the routes CubeFaces and
// DomeFrame.
//
// Both are made as the filtered route makes an equirectangular output: each
// output pixel sampled at its centre through the filter (nearest: the
// texture pixel under the centre, any depth; the others at the texture's
// depth in FilterableForm, averaging over footprints where they would on an
// equirectangular grid of the same pixel size), in bands handed to the
// file's writer as they are finished, so only the texture is whole in
// memory (but for a BMP output, which is made whole and saved at the end).
// A face's edge pixels come from the sphere, never from the face: the
// samplers read the texture around the direction, wherever the cube's edge
// falls.
#include "projection/forms/CubeFaces.h"
#include "projection/forms/DomeFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle::render {

struct CubeOutput {
    std::optional<int32_t> size; // N; nothing: the texture's width / 4 (at least 1)
    CubeLayout layout = CubeLayout::Separate;
    CubePreset preset = *CubePresetNamed("opengl");
    std::optional<CubeUp> up; // nothing: the preset's own

    CubeFrame frame() const { return {preset.handedness, up.value_or(preset.defaultUp)}; }
    int32_t faceSize(int32_t textureWidth) const;
};

struct DomeOutput {
    DomeView view; // view.size is D
};

// A cube map read as a texture: six face files or one laid-out image.
struct CubeTextureInput {
    CubeLayout layout = CubeLayout::Separate;
    CubePreset preset = *CubePresetNamed("opengl");
    std::optional<CubeUp> up;

    CubeFrame frame() const { return {preset.handedness, up.value_or(preset.defaultUp)}; }
};

// The files a cube map texture is read from: for Separate, the six faces'
// names made from `textureName` as CubeFileNames makes them, `textureName`
// being either the name they are made from or one of the six itself
// ("sky-px.png" stands for "sky.png"); else `textureName` alone.
std::vector<std::string> CubeTextureFileNames(const std::string& textureName, const CubeTextureInput& cube);

// The files a cube output writes: `outputName` itself for a layout, or
// `<outputName without its extension>-<face>.<extension>` for the six faces
// of Separate, in the order of kCubeFaces.
std::vector<std::string> CubeFileNames(const std::string& outputName, const CubeOutput& cube);

} // namespace gyrelle::render
