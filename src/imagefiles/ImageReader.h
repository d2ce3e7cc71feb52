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
#include "imagefiles/TileReader.h"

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

    // Instead of read(), for a picture larger than memory: the picture as
    // tiles read on demand, when the file stores it so and the reader can
    // read its tiles one by one; nullptr otherwise. The reader must outlive
    // it.
    virtual std::unique_ptr<TileReader> tiles() { return nullptr; }
    // Instead of read(): every row once, top to bottom, a band at a time,
    // holding only a band (and what the codec itself keeps). By default
    // through read(), the whole picture at once, for kinds that cannot do
    // better (an interlaced PNG). Checks the pixel limit as read() does, but
    // not the memory a whole picture would take.
    virtual void readRows(const RowSink& sink);

protected:
    ImageHeader header_;
};

// The kind is the extension's; a name of another kind is a caller's error.
std::unique_ptr<ImageReader> openImage(const std::string& fileName);
std::unique_ptr<ImageReader> openImage(std::unique_ptr<ByteSource> source, FileKind kind);

// Header and pixels in one step.
Raster readImage(const std::string& fileName);

} // namespace gyrelle::imagefiles
