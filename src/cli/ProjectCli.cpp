// "project": the window's "Project" on a texture file.
#include "cli/CliCommands.h"
#include "cli/FormOptions.h"
#include "cli/MemoryOption.h"
#include "cli/OutputSizeOption.h"
#include "cli/ProgressBar.h"
#include "commands/FrameAngles.h"
#include "commands/ProjectFileCommand.h"
#include "imagefiles/HealpixFile.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"
#include "render/ImageFile.h"

#include <ostream>
#include <stdexcept>

namespace gyrelle::cli {

namespace {

// The settings --compression gives for the output's kind, checked before
// anything is read.
imagefiles::WriteSettings compressionSettings(const ProjectArguments& a, const std::string& outputName)
{
    if (!a.compression)
        return {};
    const std::optional<imagefiles::FileKind> kind = imagefiles::fileKindOf(outputName);
    if (!kind)
        throw UsageError("--compression applies to PNG, JPEG, TIFF and EXR outputs only");
    try {
        return imagefiles::parseCompression(*kind, *a.compression);
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
    }
}

// A PNG, JPEG or TIFF texture only: a BMP's faults are told as the window
// tells them, the command line's BMP being the window's "Project".
bool narrowForExactMapping(const ProjectFileRequest& request)
{
    if (render::familyOf(request.textureName) != render::PictureFamily::Raster)
        return false;
    const int32_t width = render::TextureWidth(request.textureName);
    const render::Route route = RouteOfProjectFile(request);
    return width > 0 && width < 4 && (route == render::Route::BitmapExact || route == render::Route::RasterExact);
}

} // namespace

void RunProject(const ProjectArguments& a, CliStreams& io)
{
    const PixelLimitScope limit(a.maxPixels);
    ProgressBar bar(io.err, io.errIsTerminal);
    ProjectFileRequest request;
    request.textureName = a.texture;
    request.separator = kCommandLineSeparator;
    request.filter = a.filter;
    if (a.toFrame) {
        // The texture's header is read first here: it may name the frame.
        const SkyFrame from = TextureFrameFor(a.texture, a.fromFrame);
        request.angles = FrameAngleTexts(from, *a.toFrame, kCommandLineSeparator);
        request.outputName = a.output ? *a.output : FramesOutputFileName(a.texture, from, *a.toFrame);
    } else {
        request.angles = {a.latitude, a.longitude, a.scroll};
        // A HEALPix map's values are floats, which no BMP holds: its default is a TIFF.
        request.outputName = a.output                                ? *a.output
                             : imagefiles::isHealpixFile(a.texture) ? WindowOutputName(a.texture, request.angles)
                                                                     : OutputFileName(a.texture, request.angles);
    }
    // Refuse a size or a name that cannot be made before the work, not after it.
    if (a.healpixNside) {
        if (!a.output || !IsFitsName(*a.output))
            throw UsageError("--healpix writes a FITS file: give -o OUTPUT ending in .fits");
        request.healpix = render::HealpixOutput{*a.healpixNside, a.nested};
    }
    request.size = RequestedOutputSize(a);
    const RequestedForm form = RequestedOutputForm(a);
    request.cube = form.cube;
    request.dome = form.dome;
    request.textureCube = form.textureCube;
    if (!request.healpix)
        render::CheckSavableName(request.outputName);
    request.settings = compressionSettings(a, request.outputName);
    if (a.memory)
        request.memoryBudget = ParseMemorySize(*a.memory);
    if (a.tempDir)
        request.temporaryFolder = *a.tempDir;
    request.settings.skyFrame = a.toFrame;
    request.captions = [&bar](const std::string& caption) { bar.caption(caption); };
    try {
        ProjectFile(request);
    } catch (const EInvalidFloatOperation&) {
        // The exact mapping divides by a quarter of the width, 0 below 4
        // pixels: every pixel fails. The window says so in its arithmetic's
        // words; here, for a raster texture, the cause and the way out can
        // be named.
        if (!narrowForExactMapping(request))
            throw;
        throw Exception("a texture must be at least 4 pixels wide for the exact mapping; use a filter");
    }
    bar.finish();
    render::Projection written;
    written.cube = request.cube;
    for (const std::string& name : render::OutputFileNames({request.outputName, {}}, written))
        io.out << name << '\n';
}

} // namespace gyrelle::cli
