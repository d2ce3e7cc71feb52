/*
 * Translates a file request into the render pipeline's own structures, then either runs the
 * projection or asks which route it would take. Both paths build the projection from the same
 * fields, so the route told beforehand rests on the same settings as the run. A cube texture
 * branches off before anything is opened as a single texture. Output naming and the size check
 * stand apart: the projecting functions here do not make that check themselves.
 */
#include "commands/ProjectFileCommand.h"

#include "imagefiles/HealpixFile.h"
#include "imagefiles/ImageForm.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace gyrelle {

namespace {

// The callbacks capture the request by reference, so it must outlive the returned projection; the
// callers here use the result within the expression that makes it.
render::Projection projectionOf(const ProjectFileRequest& r)
{
    render::Projection p;
    p.filter = r.filter;
    p.size = r.size;
    p.memoryBudget = r.memoryBudget;
    p.temporaryFolder = r.temporaryFolder;
    p.cube = r.cube;
    p.dome = r.dome;
    p.healpix = r.healpix;
    // W = 0 is the step's division by zero, as the window says it; here the
    // cause can be named too.
    p.mappingFor = [&r](int32_t width) {
        try {
            return ParseMappingSetup(r.angles, r.separator, width);
        } catch (const EZeroDivide&) {
            // A division by zero at a nonzero width has another cause than an empty texture and
            // passes on unchanged.
            if (width != 0)
                throw;
            throw Exception(EmptyTextureMessage(r.textureName));
        }
    };
    if (r.captions)
        p.progress = [&r](int64_t percent) { r.captions(ProgressCaption(percent)); };
    return p;
}

// The smaller of the bitmap's own maximum and the kernel's available memory. Without a readable
// MemAvailable line the bitmap's maximum stands alone.
uint64_t outputMemoryLimit()
{
    uint64_t limit = Bitmap::maxPixelBytes();
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        // Searching back from position 0 matches at the start of the line alone; 13 below is the
        // length of this label.
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        std::istringstream fields(line.substr(13));
        uint64_t kib = 0;
        if (fields >> kib) limit = std::min(limit, kib * 1024);
        break;
    }
    return limit;
}

std::string gibibytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(uint64_t(1) << 30));
    return text;
}

} // namespace

render::Route ProjectFile(const ProjectFileRequest& request)
{
    if (request.textureCube)
        return render::projectCubeTexture(request.textureName, *request.textureCube,
                                          {request.outputName, request.settings}, projectionOf(request));
    render::TextureSource texture = render::TextureSource::open(request.textureName);
    return render::project(texture, {request.outputName, request.settings}, projectionOf(request));
}

render::Route RouteOfProjectFile(const ProjectFileRequest& request)
{
    if (request.textureCube)
        return render::Route::CubeTexture;
    const render::TextureSource texture = render::TextureSource::open(request.textureName);
    return render::routeOf(texture, {request.outputName, request.settings}, projectionOf(request));
}

std::string EmptyTextureMessage(const std::string& fileName)
{
    return EZeroDivide().message() + " (" + fileName + " is empty: a texture 0 pixels wide)";
}

std::string WindowOutputName(const std::string& textureFileName, const AngleTexts& angles)
{
    // A HEALPix map's values are measurements: its picture is a float TIFF.
    if (imagefiles::isHealpixFile(textureFileName)) {
        const size_t slash = textureFileName.rfind('/');
        // A dot before the last slash belongs to a folder: "maps.d/sky" stays whole, while
        // "maps.d/sky.fits" loses ".fits".
        const size_t dot = textureFileName.rfind('.');
        const std::string stem =
            dot == std::string::npos || (slash != std::string::npos && dot < slash) ? textureFileName
                                                                                     : textureFileName.substr(0, dot);
        return stem + "-" + angles.latitude + "-" + angles.longitude + "-" + angles.scroll + ".tif";
    }
    if (!imagefiles::fileKindOf(textureFileName))
        return OutputFileName(textureFileName, angles);
    const size_t dot = textureFileName.rfind('.');
    // "sky.png" with the angle texts 10, 20 and 30 gives "sky-10-20-30.png".
    return textureFileName.substr(0, dot) + "-" + angles.latitude + "-" + angles.longitude + "-" + angles.scroll
           + textureFileName.substr(dot);
}

void CheckOutputSizeFits(OutputSize size)
{
    checkOutputPixelLimit(uint64_t(size.width), uint64_t(size.height));
    // Widened before multiplying: 40000 x 20000 pixels need 3200000000 bytes, more than a signed
    // 32-bit integer holds.
    const uint64_t bytes = uint64_t(size.width) * 4 * uint64_t(size.height);
    const uint64_t limit = outputMemoryLimit();
    if (bytes > limit)
        throw Exception("an output of " + std::to_string(size.width) + " x " + std::to_string(size.height)
                        + " pixels needs " + gibibytes(bytes) + ", more than the " + gibibytes(limit)
                        + " of memory available");
}

} // namespace gyrelle
