#include "app/ProjectChoices.h"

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
    return name.substr(0, dot) + "." + extension.toStdString();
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
    const OutputSize size{choices.width, choices.width / 2};
    CheckOutputSizeFits(size);
    return size;
}

imagefiles::WriteSettings ChosenSettings(const ProjectChoices& choices, const std::string& outputName)
{
    const QString text = choices.compression.trimmed();
    if (text.isEmpty())
        return {};
    const std::optional<imagefiles::FileKind> kind = imagefiles::fileKindOf(outputName);
    if (!kind)
        throw Exception("a compression applies to PNG, JPEG and TIFF outputs only");
    try {
        return imagefiles::parseCompression(*kind, text.toStdString());
    } catch (const std::invalid_argument& e) {
        throw Exception(e.what());
    }
}

} // namespace gyrelle::app
