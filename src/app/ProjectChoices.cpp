/*
 * Turns the choices of a projection into what a run needs: angle texts, output size, form, write
 * settings and a proposed file name. Each function reads the choices on its own and keeps no
 * state, so they can be called in any order. An unset value comes back as an empty optional or
 * default settings, while one that cannot be used throws an Exception with a sentence for the
 * user. Name proposals are the exception to that: an unknown texture frame makes them fall back to
 * the angle texts.
 */
#include "app/ProjectChoices.h"

#include "commands/FrameAngles.h"
#include "commands/ProjectFileCommand.h"
#include "platform/Exceptions.h"

#include <stdexcept>

namespace gyrelle::app {

std::string ProposedOutputName(const std::string& textureFileName, const AngleTexts& angles,
                               const QString& extension)
{
    std::string name = WindowOutputName(textureFileName, angles);
    if (extension.isEmpty())
        return name;
    // The rule always ends the name in an extension of its own.
    const size_t dot = name.rfind('.');
    // With "png" chosen, "sky.bmp" is cut before its last dot to "sky" and becomes "sky.png".
    return name.substr(0, dot) + "." + extension.toStdString();
}

std::string ProposedOutputName(const std::string& textureFileName, const AngleTexts& angles,
                               const ProjectChoices& choices)
{
    if (!choices.toFrame)
        return ProposedOutputName(textureFileName, angles, choices.extension);
    SkyFrame from;
    try {
        from = TextureFrameFor(textureFileName, choices.fromFrame);
    } catch (const Exception&) {
        // Told when the run starts; until then the boxes' rule names it.
        return ProposedOutputName(textureFileName, angles, choices.extension);
    }
    // The boxes' rule with two texts: its "-" before an empty third goes.
    std::string name = ProposedOutputName(textureFileName, {skyFrameName(from), skyFrameName(*choices.toFrame), ""},
                                          choices.extension);
    // "sky-galactic-equatorial-.png" has its dot at 24 and a "-" at 23; erasing that one gives
    // "sky-galactic-equatorial.png".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name[dot - 1] == '-')
        name.erase(dot - 1, 1);
    return name;
}

AngleTexts ChosenAngles(const ProjectChoices& choices, const std::string& textureFileName,
                        const AngleTexts& boxes, const DecimalSeparator& separator)
{
    if (!choices.toFrame)
        return boxes;
    // Unlike in the name proposal, a failure to find the texture's frame is passed on here,
    // because a run cannot go on without it.
    return FrameAngleTexts(TextureFrameFor(textureFileName, choices.fromFrame), *choices.toFrame, separator);
}

std::optional<render::HealpixOutput> ChosenHealpix(const ProjectChoices& choices)
{
    if (!choices.healpix)
        return std::nullopt;
    return render::HealpixOutput{choices.healpixNside, choices.nested};
}

std::optional<OutputSize> ChosenSize(const ProjectChoices& choices)
{
    if (choices.width <= 0 || ChosenHealpix(choices))
        return std::nullopt;
    if (choices.width < 2)
        throw Exception("an output 1 pixel wide would be 0 pixels high");
    // Integer division rounds an odd width down: 2049 gives a height of 1024.
    const OutputSize size{choices.width, choices.width / 2};
    CheckOutputSizeFits(size);
    return size;
}

imagefiles::WriteSettings ChosenSettings(const ProjectChoices& choices, const std::string& outputName)
{
    const QString text = choices.compression.trimmed();
    // Blank text returns before the kind is looked at, so outputs that take no compression pass as
    // long as none was asked for.
    if (text.isEmpty())
        return {};
    const std::optional<imagefiles::FileKind> kind = imagefiles::fileKindOf(outputName);
    if (!kind)
        throw Exception("a compression applies to PNG, JPEG, TIFF and EXR outputs only");
    try {
        return imagefiles::parseCompression(*kind, text.toStdString());
    } catch (const std::invalid_argument& e) {
        // Rethrown with the same text as the exception type the other failures here use.
        throw Exception(e.what());
    }
}

void ChosenForm(const ProjectChoices& choices, std::optional<render::CubeOutput>& cube,
                std::optional<render::DomeOutput>& dome)
{
    // Both are emptied first, so at most one is set afterwards and neither keeps a value from an
    // earlier call, even when a check below throws.
    cube.reset();
    dome.reset();
    if (choices.form == OutputFormChoice::Cube) {
        render::CubeOutput c;
        // A size of 0 leaves the value CubeOutput starts with.
        if (choices.cubeSize > 0)
            c.size = choices.cubeSize;
        const std::optional<CubeLayout> layout = CubeLayoutNamed(choices.cubeLayout.toStdString());
        const std::optional<CubePreset> preset = CubePresetNamed(choices.cubePreset.toStdString());
        if (!layout || !preset)
            throw Exception("unknown cube layout or preset: " + choices.cubeLayout.toStdString() + ", "
                            + choices.cubePreset.toStdString());
        c.layout = *layout;
        c.preset = *preset;
        cube = c;
    } else if (choices.form == OutputFormChoice::Dome) {
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused too.
        if (!(choices.fov > 0 && choices.fov <= 360))
            throw Exception("a field of view is more than 0 and at most 360 degrees");
        dome = render::DomeOutput{DomeView{choices.domeSize, choices.fov, choices.tilt, choices.azimuth}};
    }
}

} // namespace gyrelle::app
