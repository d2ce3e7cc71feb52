#pragma once
// Reading PNG, JPEG, TIFF and OpenEXR files in two steps: opening reads the header
// only, so that the caller knows the size, layout and depth of the picture
// (and may refuse it) before anything of that size is allocated; read()
// then decodes the pixels at their own depth.
//
// Failures are the platform's exceptions with this program's own messages:
// "Impossible d'ouvrir le fichier NAME" for a file that cannot be opened,
// EInvalidGraphic with a text naming the format and the fault ("PNG file is
// truncated", "TIFF: unsupported colour space CMYK") for a file that is not a
// picture this program can read, "Mémoire insuffisante" for one too large.
// The libraries' own texts never reach the terminal.
#include "imagefiles/ByteSource.h"
#include "imagefiles/ImageForm.h"
#include "imagefiles/Raster.h"

#include <memory>
#include <string>

namespace gyrelle::imagefiles {

class ImageReader {
public:
    virtual ~ImageReader() = default;
    const ImageHeader& header() const { return header_; }
    // The pixels. Checks the picture against checkRasterFits before it
    // allocates them; call at most once.
    virtual Raster read() = 0;

protected:
    ImageHeader header_;
};

// The kind is the extension's; a name of another kind is a caller's error.
std::unique_ptr<ImageReader> openImage(const std::string& fileName);
std::unique_ptr<ImageReader> openImage(std::unique_ptr<ByteSource> source, FileKind kind);

// Header and pixels in one step.
Raster readImage(const std::string& fileName);

} // namespace gyrelle::imagefiles
