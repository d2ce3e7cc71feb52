#pragma once
// What "Project with…" asks for. The defaults are what "Project" does:
// nearest at the texture's size, into a file of the texture's own kind.
#include "commands/ProjectCommand.h"
#include "imagefiles/ImageWriter.h"
#include "projection/filters/FilterKind.h"
#include "projection/filters/FilteredBitmap.h"
#include "render/HealpixOutput.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace gyrelle::app {

struct ProjectChoices {
    FilterKind filter = FilterKind::Nearest;
    int32_t width = 0;   // 0: the texture's width; the height is always W div 2
    QString extension;   // "bmp", "png", "tif", "jpg"; empty: the texture's own kind
    QString compression; // as the command line's --compression; empty: the kind's default
    // A HEALPix map (a "fits" file): its Nside and order; the width does not apply.
    bool healpix = false;
    int64_t healpixNside = 1024;
    bool nested = false;
};

// The HEALPix map asked for, when the kind chosen is one.
std::optional<render::HealpixOutput> ChosenHealpix(const ProjectChoices& choices);

// The output name the window proposes: its rule for the texture and the
// angle texts, with the extension of the chosen kind.
std::string ProposedOutputName(const std::string& textureFileName, const AngleTexts& angles,
                               const QString& extension);

// The output size asked for: nothing for the texture's own.
std::optional<OutputSize> ChosenSize(const ProjectChoices& choices);

// The write settings the compression text gives for the output's kind; a
// text the kind cannot take fails with a sentence saying what it takes.
imagefiles::WriteSettings ChosenSettings(const ProjectChoices& choices, const std::string& outputName);

} // namespace gyrelle::app
