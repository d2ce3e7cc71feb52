#pragma once
// What "Project with…" asks for. The defaults are what "Project" does:
// nearest at the texture's size, into a file of the texture's own kind.
#include "commands/ProjectCommand.h"
#include "commands/DecimalSeparator.h"
#include "imagefiles/ImageWriter.h"
#include "platform/SkyFrame.h"
#include "projection/filters/FilterKind.h"
#include "projection/filters/FilteredBitmap.h"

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
    // A turn between named frames in place of the angle boxes (toFrame set);
    // fromFrame unset: the frame the texture file names.
    std::optional<SkyFrame> fromFrame;
    std::optional<SkyFrame> toFrame;
};

// The angle texts a run takes: the boxes', or the exact ones between the
// chosen frames (written with the window's separator). Fails as
// TextureFrameFor does when the texture's frame is neither chosen nor named.
AngleTexts ChosenAngles(const ProjectChoices& choices, const std::string& textureFileName,
                        const AngleTexts& boxes, const DecimalSeparator& separator);

// The output name the window proposes: its rule for the texture and the
// angle texts, with the extension of the chosen kind.
std::string ProposedOutputName(const std::string& textureFileName, const AngleTexts& angles,
                               const QString& extension);
// With frames chosen, the frames' names in place of the angle texts
// ("sky-galactic-equatorial.png"), where the texture's frame is known.
std::string ProposedOutputName(const std::string& textureFileName, const AngleTexts& angles,
                               const ProjectChoices& choices);

// The output size asked for: nothing for the texture's own.
std::optional<OutputSize> ChosenSize(const ProjectChoices& choices);

// The write settings the compression text gives for the output's kind; a
// text the kind cannot take fails with a sentence saying what it takes.
imagefiles::WriteSettings ChosenSettings(const ProjectChoices& choices, const std::string& outputName);

} // namespace gyrelle::app
