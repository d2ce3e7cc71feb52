// "project": the window's "Project" on a texture file.
#include "cli/CliCommands.h"
#include "cli/ImageFile.h"
#include "cli/ProgressBar.h"
#include "commands/ProjectCommand.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"

#include <ostream>

namespace gyrelle::cli {

void RunProject(const ProjectArguments& a, CliStreams& io)
{
    const PixelLimitScope limit(a.maxPixels);
    const AngleTexts angles{a.latitude, a.longitude, a.scroll};
    const std::string outputName = a.output ? *a.output : OutputFileName(a.texture, angles);
    // Before any work: the texture's header (a texture that cannot be read
    // is told first, as the likelier mistake when both are wrong, since a
    // texture and its default output share a folder), its size against the
    // pixel limit, then the output file, so that a target that cannot be
    // written fails at once, not after the decoding and the pixels.
    CheckSavableName(outputName);
    const GraphicSize declared = ImageFileSize(a.texture);
    checkPixelLimit(uint64_t(declared.width), uint64_t(declared.height));
    const std::unique_ptr<FileReplacement> file = OpenImageFile(outputName);

    const Picture texture = LoadImageFile(a.texture);
    const MappingSetup setup = [&] {
        try {
            return ParseMappingSetup(angles, kScriptSeparator, texture.width());
        } catch (const EZeroDivide&) {
            // W = 0 is the step's division by zero, as the window says it;
            // here the cause can be named too.
            if (texture.width() != 0)
                throw;
            throw Exception(EmptyTextureMessage(a.texture));
        }
    }();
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

    SaveImageFile(output, *file);
    io.out << outputName << '\n';
}

} // namespace gyrelle::cli
