// "pattern": the test sky of render/TestPattern.h, saved by extension.
#include "cli/CliCommands.h"
#include "imagefiles/ImageWriter.h"
#include "platform/PictureBudget.h"
#include "render/ImageFile.h"
#include "render/TestPattern.h"

#include <ostream>

namespace gyrelle::cli {

// Checks the name and the pixel count, then opens the output, and only then renders the pattern,
// so a request that cannot be met fails before the costly step. The name is printed last, after
// the writing has returned without an exception.
void RunPattern(const PatternArguments& a, CliStreams& io)
{
    render::CheckSavableName(a.output);
    checkOutputPixelLimit(uint64_t(a.width), uint64_t(a.width / 2));
    const std::unique_ptr<FileReplacement> file = render::OpenImageFile(a.output);
    const imagefiles::Raster pattern = render::TestPattern(a.width);
    if (const std::optional<imagefiles::FileKind> kind = imagefiles::fileKindOf(a.output)) {
        imagefiles::writeImageFile(*file, *kind, pattern.form(), {}, [&](imagefiles::RowWriter& writer) {
            // Hands over at most 256 rows a call; a pattern of 500 rows goes out as 256 and then
            // 244.
            for (uint32_t y = 0; y < pattern.height(); y += 256)
                writer.writeRows(pattern.row(y), pattern.stride(), std::min(256u, pattern.height() - y));
        });
    } else {
        Picture picture;
        picture.setBitmap(render::BitmapOfRaster(pattern));
        render::SaveImageFile(picture, *file);
    }
    io.out << a.output << '\n';
}

} // namespace gyrelle::cli
