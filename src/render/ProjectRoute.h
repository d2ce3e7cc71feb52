#pragma once
// "Project" from a texture file to an output file, for every front end.
//
// Principle of operation. A projection is resolved once into a texture
// source (the file's header read, its family known) and an output target
// (the file's kind and write settings); then one table says how the pixels
// travel, from three facts only:
//
//   texture family × output family × exact?  →  route
//
//   - A bitmap (BMP, icon, metafile) is held as the window holds it; a raster
//     (PNG, JPEG, TIFF, OpenEXR) at its own depth, 1 to 16 bits, half or float.
//   - "Exact" is nearest at the texture's own size: the exact mapping, each
//     output pixel taken at its corner, byte for byte what the window makes.
//     Anything else samples pixel centres through the sampling map.
//   - A bitmap on either side keeps the window's bitmap form (24-bit colour
//     for a raster read as a bitmap); two rasters keep their samples.
//
// Routes that write a raster file make the output in bands handed to the
// writer as they are finished (OutputBands.h), so the output is never whole
// in memory. The bitmap routes make the whole picture, as the window does,
// but for a 24-bit bitmap turned exactly into a raster file where no pixel
// can fail, which is streamed band by band as well.
//
// The order of the checks is the same on every route: the texture's header
// (the likelier mistake when both are wrong, since a texture and its default
// output share a folder), its size against the pixel limit, an output form
// the file cannot hold, the output file opened (an unwritable target fails
// at once, not after the decoding), then the pixels and the mapping.
//
// A cube map or a dome frame (Projection::cube, Projection::dome) takes a
// route of its own whatever the families, CubeFaces or DomeFrame
// (OutputForms.h): those forms have no exact mapping, and are made through
// the filters' samplers, nearest included.
#include "imagefiles/ImageReader.h"
#include "imagefiles/HealpixFile.h"
#include "imagefiles/ImageWriter.h"
#include "projection/MappingSetup.h"
#include "projection/PercentReporter.h"
#include "projection/filters/FilterKind.h"
#include "projection/filters/FilteredBitmap.h"
#include "render/OutputForms.h"
#include "render/HealpixOutput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle::render {

enum class PictureFamily {
    Bitmap, // BMP, icons and metafiles, through the platform's loader and writer
    Raster, // PNG, JPEG, TIFF and OpenEXR at their own depth (imagefiles/)
    Healpix, // a HEALPix map in a FITS file: a texture known by its header, an output asked for
};

// The family a file name's extension puts it in.
PictureFamily familyOf(const std::string& fileName);

enum class Route {
    BitmapExact,    // the window's "Project": the bitmap kernel, the texture's form kept
    BitmapFiltered, // a filter or another size over the texture as a bitmap: 24-bit colour
    RasterExact,    // the exact mapping over samples of any depth, copied, in bands
    RasterFiltered, // the filters at the texture's own depth, in bands
    CubeFaces,      // six cube faces, in six files or one laid-out image, in bands
    DomeFrame,      // a fulldome fisheye frame, in bands
    CubeTexture,    // a cube map texture into any output form, in bands
    HealpixToSky,   // a HEALPix map through its own neighbourhoods, float samples in bands (HealpixRoute.h)
    SkyToHealpix,   // any texture to a HEALPix map, each pixel its area's mean, in pieces
};

const char* routeName(Route route);

// The table.
Route chooseRoute(PictureFamily texture, PictureFamily output, bool exact);

// A texture file whose header has been read, once; its pixels come later.
class TextureSource {
public:
    // Reads the header: a file that is missing, of an unknown kind or with a
    // bad header fails here, with the loader's message. A FITS file holding a
    // HEALPix map is known by its header, whatever its name.
    static TextureSource open(const std::string& fileName);

    const std::string& fileName() const { return fileName_; }
    PictureFamily family() const { return family_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // A raster's header (its form, and the TIFF scheme a TIFF output keeps).
    const imagefiles::ImageHeader& header() const;

    // The pixels, once. A raster's at its own depth; a bitmap family's picture.
    imagefiles::Raster readRaster();
    // A raster's reader, for its pixels in tiles or rows instead.
    imagefiles::ImageReader& reader();
    Picture readPicture(); // a raster as a 24-bit bitmap of its colours
    // A HEALPix map's reader (its header read).
    imagefiles::HealpixReader& healpix();

private:
    std::string fileName_;
    PictureFamily family_ = PictureFamily::Bitmap;
    int32_t width_ = 0, height_ = 0;
    std::unique_ptr<imagefiles::ImageReader> reader_;
    std::unique_ptr<imagefiles::HealpixReader> healpix_;
};

// Where the output goes.
struct OutputTarget {
    std::string fileName;
    // PNG, JPEG, TIFF and EXR; a TIFF keeps a TIFF texture's scheme unless
    // told, an EXR an EXR texture's compression and tiling, and
    // a PNG, JPEG or TIFF the raster texture's colour description unless given
    // one (a BMP output keeps none).
    imagefiles::WriteSettings settings;
};

struct Projection {
    FilterKind filter = FilterKind::Nearest;
    std::optional<OutputSize> size; // nothing: the texture's width and W div 2 rows
    // The mapping for a texture that many pixels wide, formed when the route
    // needs it (after the pixels are read, where the window forms it too).
    std::function<MappingSetup(int32_t width)> mappingFor;
    ProgressReport progress; // whole percent of the pixels made
    // The memory a raster projection may take (MemoryBudget.h); nothing: a
    // share of the memory available. A texture beyond it is read in tiles.
    std::optional<uint64_t> memoryBudget;
    // Where a texture stored in strips is copied in tiles when it is; empty:
    // the output's folder.
    std::string temporaryFolder;
    // Another output form than the equirectangular sky; at most one.
    std::optional<CubeOutput> cube;
    std::optional<DomeOutput> dome;
    // A HEALPix map as the output, at this Nside, in place of a picture.
    std::optional<HealpixOutput> healpix;
};

// The route a projection of this texture into this target takes.
Route routeOf(const TextureSource& texture, const OutputTarget& target, const Projection& projection);

// The files a projection writes: the target's name, or the six faces' names.
std::vector<std::string> OutputFileNames(const OutputTarget& target, const Projection& projection);

// Runs the projection along its route and puts the output file in place.
// Returns the route taken.
Route project(TextureSource& texture, const OutputTarget& target, const Projection& projection);

// The same from a cube map texture, six face files or one laid-out image
// (CubeTextureFileNames), into an equirectangular sky, a cube map or a dome
// frame: the route CubeTexture. A missing face file fails as a missing
// texture does, before anything is written.
Route projectCubeTexture(const std::string& textureName, const CubeTextureInput& cube, const OutputTarget& target,
                         const Projection& projection);

} // namespace gyrelle::render
