// "project": the window's "Project" on a texture file.
#include "cli/CliCommands.h"
#include "cli/ImageFile.h"
#include "cli/OutputSizeOption.h"
#include "cli/ProgressBar.h"
#include "commands/ProjectCommand.h"
#include "projection/filters/ResampledProjection.h"

#include <ostream>

namespace gyrelle::cli {

void RunProject(const ProjectArguments& a, CliStreams& io)
{
    const AngleTexts angles{a.latitude, a.longitude, a.scroll};
    const std::string outputName = a.output ? *a.output : OutputFileName(a.texture, angles);
    // Refuse a size or a name that cannot be made before the work, not after it.
    const std::optional<OutputSize> size = RequestedOutputSize(a);
    CheckSavableName(outputName);

    const Picture texture = LoadImageFile(a.texture);
    const MappingSetup setup = ParseMappingSetup(angles, kScriptSeparator, texture.width());
    const OutputSize outputSize = size.value_or(DefaultOutputSize(texture.width()));
    if (!IsExactProjection(a.filter, outputSize, texture.width())) {
        ProgressBar bar(io.err, io.errIsTerminal);
        Picture output;
        output.setBitmap(ProjectResampled(setup, texture, a.filter, outputSize,
                                          [&bar](int64_t percent) { bar.caption(ProgressCaption(percent)); }));
        bar.finish();
        SaveImageFile(output, outputName);
        io.out << outputName << '\n';
        return;
    }
    // The output is the texture as the window's output image would be, but
    // for the pixels of rows 0 … H − 1, which are not copied: the command
    // stores every pixel (x, y) with x < W and y < H, one by one in the plain
    // loop, row by row over blocks of columns covering 0 … W − 1 in the
    // parallel one (a target is only skipped outside the bitmap), and W is the
    // bitmap's width, so those rows come out written in full. The bytes after
    // each row's last pixel and the rows from H down are the texture's. When
    // the command fails instead, the exception takes `output` away unsaved.
    // So every byte saved is set. Icons and metafiles have no rows; their
    // copy fails in the command as the window's does.
    Picture output;
    if (texture.hasBitmap())
        output.setBitmap(Bitmap::sameFormKeepingRows(texture.bitmap(), setup.geometry.height));
    else
        output = texture;
    ProgressBar bar(io.err, io.errIsTerminal);
    ProjectPixels(setup, texture, output,
                  [&bar](int64_t percent) { bar.caption(ProgressCaption(percent)); });
    bar.finish();

    SaveImageFile(output, outputName);
    io.out << outputName << '\n';
}

} // namespace gyrelle::cli
