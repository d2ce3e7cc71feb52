#include "projection/ProjectionCommand.h"

#include "platform/NumberText.h"
#include "platform/Utf8.h"
#include "projection/EntryQuantities.h"

namespace gyrelle {

std::string OutputFileName(const std::string& textureFileName, const ProjectionTexts& texts)
{
    // Find where each code point starts, then drop the last four.
    std::vector<size_t> starts;
    for (size_t at = 0; at < textureFileName.size();) {
        starts.push_back(at);
        at += utf8::codePointLength(textureFileName, at);
    }
    const size_t keep = starts.size() > 4 ? starts[starts.size() - 4] : 0;
    return textureFileName.substr(0, keep) + "-" + texts.latitude + "-" + texts.longitude + "-"
           + texts.scroll + ".bmp";
}

MappingSetup ProjectionSetup(const ProjectionTexts& texts, int32_t width)
{
    const double latitude = xm::Dbl(StrToFloat(texts.latitude));
    const double longitude = xm::Dbl(StrToFloat(texts.longitude));
    // The step comes before the scroll text: with no texture (W = 0) the
    // division by zero is what the user hears about, whatever the scroll says.
    const MappingGeometry geometry = mappingGeometry(width, ColumnStep(width));
    const Extended scroll = StrToFloat(texts.scroll);
    const EntryQuantities entry = projectionEntry(width, latitude, longitude, scroll);
    return MappingSetup::from(geometry, entry);
}

void ProjectPicture(const ProjectionTexts& texts, int32_t width, const Picture& texture,
                    Picture& output, const ProgressReport& progress,
                    const ProjectionOptions& options)
{
    ProjectPixels(ProjectionSetup(texts, width), texture, output, progress, options);
}

std::string ProjectTexture(const ProjectionTexts& texts, int32_t width, const Picture& texture,
                           Picture& output, const std::string& textureFileName,
                           const ProgressReport& progress, const ProjectionOptions& options)
{
    ProjectPicture(texts, width, texture, output, progress, options);

    const std::string name = OutputFileName(textureFileName, texts);
    output.bitmap().save(name);
    return name;
}

} // namespace gyrelle
