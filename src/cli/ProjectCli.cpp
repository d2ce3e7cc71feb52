// "project": the window's "Project" on a texture file.
#include "cli/CliCommands.h"
#include "cli/ImageFile.h"
#include "cli/ProgressBar.h"
#include "projection/ProjectionCommand.h"

#include <ostream>

namespace gyrelle::cli {

void RunProject(const ProjectArguments& a, CliStreams& io)
{
    const ProjectionTexts texts{a.latitude, a.longitude, a.scroll};
    const std::string outputName = a.output ? *a.output : OutputFileName(a.texture, texts);
    // Refuse a name that cannot be written before the work, not after it.
    CheckSavableName(outputName);

    const Picture texture = LoadImageFile(a.texture);
    // The output starts as a copy of the texture, as the window's output image
    // does: rows below W div 2 and the file's form come from it.
    Picture output = texture;
    ProgressBar bar(io.err, io.errIsTerminal);
    ProjectPicture(texts, texture.width(), texture, output,
                   [&bar](const std::string& caption) { bar.caption(caption); });
    bar.finish();

    SaveImageFile(output, outputName);
    io.out << outputName << '\n';
}

} // namespace gyrelle::cli
