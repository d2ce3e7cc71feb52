#include "projection/ProjectionCommand.h"

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/NumberText.h"
#include "platform/Utf8.h"
#include "projection/EntryQuantities.h"

#include <exception>
#include <optional>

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
    return mappingSetup(geometry, entry);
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
    const MappingSetup setup = ProjectionSetup(texts, width);
    const std::string name = OutputFileName(textureFileName, texts);

    // The file is opened before the pixels, so that writing it costs no
    // second pass and its temporary is in place while they are made. A
    // target that cannot be created is still reported after the pixels, as
    // the last fault: the user learns of a fault in the pixels first and
    // finds the caption at the column reached, and the output image complete
    // in memory when only the file failed, whether the folder was unwritable
    // from the start or not.
    std::optional<FileReplacement> file;
    std::exception_ptr cannotCreate;
    try {
        file.emplace(name);
    } catch (const EFCreateError&) {
        cannotCreate = std::current_exception();
    }
    ProjectPixels(setup, texture, output, progress, options);
    if (cannotCreate)
        std::rethrow_exception(cannotCreate);
    output.bitmap().save(*file);
    return name;
}

} // namespace gyrelle
