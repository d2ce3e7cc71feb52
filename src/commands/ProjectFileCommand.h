#pragma once
// "Project" from a texture file to an output file, as the command line runs
// it and as the window runs it for any texture but a bitmap it already holds
// (and for "Project with…"): the angle texts read with the front end's own
// separator, the route chosen by the pipeline's one table (render/), the
// progress told as the window's captions.
#include "commands/DecimalSeparator.h"
#include "commands/ProjectCommand.h"
#include "imagefiles/ImageWriter.h"
#include "projection/filters/FilterKind.h"
#include "projection/filters/FilteredBitmap.h"
#include "render/ProjectRoute.h"

#include <optional>
#include <string>

namespace gyrelle {

struct ProjectFileRequest {
    std::string textureName;
    AngleTexts angles;
    DecimalSeparator separator;        // the front end's: the window's locale, "." on the command line
    FilterKind filter = FilterKind::Nearest;
    std::optional<OutputSize> size;    // nothing: the texture's width and W div 2 rows
    std::string outputName;
    imagefiles::WriteSettings settings;
    std::optional<render::HealpixOutput> healpix; // a HEALPix map as the output (a .fits name)
    CaptionReport captions;            // "0%" … "100%"
    std::optional<uint64_t> memoryBudget; // bytes; nothing: a share of the memory available
    std::string temporaryFolder;       // for a tiled copy of the texture; empty: the output's folder
    // A cube map or a dome frame instead of the equirectangular sky.
    std::optional<render::CubeOutput> cube;
    std::optional<render::DomeOutput> dome;
    // The texture is a cube map: textureName names its six faces (or one of
    // them) or its one laid-out image.
    std::optional<render::CubeTextureInput> textureCube;
};

// Projects, puts the output file in place and returns the route it took.
// Faults are the platform's exceptions; a texture 0 pixels wide is the
// window's division by zero, with its cause named.
render::Route ProjectFile(const ProjectFileRequest& request);

// The route a request would take, from the texture's header alone.
render::Route RouteOfProjectFile(const ProjectFileRequest& request);

// The window's division by zero for a texture 0 pixels wide, with its cause:
// the texture file is empty.
std::string EmptyTextureMessage(const std::string& fileName);

// The name the window gives an output: the texture's name without its
// extension, "-" and the three angle texts joined by "-", then the texture's
// own extension, so that a PNG gives a PNG (a HEALPix map gives a float
// ".tif"). A BMP (or any name not of the
// PNG, JPEG and TIFF kinds) gives exactly OutputFileName's ".bmp" name.
std::string WindowOutputName(const std::string& textureFileName, const AngleTexts& angles);

// An output size that cannot be made fails: beyond the pixel limit
// (EPixelLimit, naming it an output), or needing more memory than there is
// (four bytes a pixel, the deepest output a projection makes) with a
// sentence saying how much it needs.
void CheckOutputSizeFits(OutputSize size);

} // namespace gyrelle
