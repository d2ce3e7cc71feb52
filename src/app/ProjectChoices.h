#pragma once
// What "Project with…" asks for. The defaults are what "Project" does:
// nearest at the texture's size, into a file of the texture's own kind.
#include "commands/ProjectCommand.h"
#include "commands/DecimalSeparator.h"
#include "imagefiles/ImageWriter.h"
#include "platform/SkyFrame.h"
#include "projection/filters/FilterKind.h"
#include "projection/filters/FilteredBitmap.h"
#include "render/OutputForms.h"
#include "render/HealpixOutput.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace gyrelle::app {

// What the output is: the sky as today, or one of the other forms.
enum class OutputFormChoice { Equirect, Cube, Dome };

struct ProjectChoices {
    FilterKind filter = FilterKind::Nearest;
    int32_t width = 0;   // 0: the texture's width; the height is always W div 2
    QString extension;   // "bmp", "png", "tif", "jpg"; empty: the texture's own kind
    QString compression; // as the command line's --compression; empty: the kind's default
    // Cube maps and dome frames, as the command line's --cube and --dome.
    OutputFormChoice form = OutputFormChoice::Equirect;
    int32_t cubeSize = 0; // 0: the texture's width / 4
    QString cubeLayout = QStringLiteral("separate");
    QString cubePreset = QStringLiteral("opengl");
    int32_t domeSize = 2048;
    double fov = 180, tilt = 0, azimuth = 0;
    // A turn between named frames in place of the angle boxes (toFrame set);
    // fromFrame unset: the frame the texture file names.
    std::optional<SkyFrame> fromFrame;
    std::optional<SkyFrame> toFrame;
    // A HEALPix map (a "fits" file): its Nside and order; the width does not apply.
    bool healpix = false;
    int64_t healpixNside = 1024;
    bool nested = false;
};

// The cube map or dome frame asked for; neither for the equirectangular sky.
// Names the dialog does not know fail with a sentence saying so.
void ChosenForm(const ProjectChoices& choices, std::optional<render::CubeOutput>& cube,
                std::optional<render::DomeOutput>& dome);

// The angle texts a run takes: the boxes', or the exact ones between the
// chosen frames (written with the window's separator). Fails as
// TextureFrameFor does when the texture's frame is neither chosen nor named.
AngleTexts ChosenAngles(const ProjectChoices& choices, const std::string& textureFileName,
                        const AngleTexts& boxes, const DecimalSeparator& separator);

// The HEALPix map asked for, when the kind chosen is one.
std::optional<render::HealpixOutput> ChosenHealpix(const ProjectChoices& choices);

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
