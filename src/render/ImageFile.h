#pragma once
// Pictures in and out by file extension. BMP (and the icon and metafile kinds
// the window's loader knows) goes through the platform's own reader and
// writer, so depth and colour table are kept byte for byte. PNG, JPEG and
// TIFF go through the image file library (imagefiles/) at their own depth.
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "platform/AtomicFile.h"
#include "platform/GraphicSize.h"
#include "platform/Picture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gyrelle::render {

// Whether the name is of a kind the image file library reads and writes.
bool IsImageFileName(const std::string& fileName);

// Loads a picture as a bitmap: BMP as it is, PNG, JPEG and TIFF as a 24-bit
// bitmap of their colours at 8 bits (what a BMP output of them holds).
// Unknown extensions fail as the window's loader fails ("Extension de
// fichier graphique inconnue (.xyz)"), a missing file or one that is not a
// regular file with "Impossible d'ouvrir le fichier NAME". The size is
// checked from the header against the pixel limit and the memory available
// before any pixel is decoded (PictureBudget.h).
Picture LoadImageFile(const std::string& fileName);

// A picture to look at, not to save: as LoadImageFile, but floating-point
// samples are shown too, 0 … 1 over the 8-bit levels, clipped beyond, NaN
// black. Whatever is projected reads the file again at its own depth.
Picture LoadPictureToShow(const std::string& fileName);

// A raster's colours as a 24-bit bitmap (alpha dropped, 16 bits rounded).
// Floating-point samples cannot be: EInvalidGraphic says so.
Bitmap BitmapOfRaster(const imagefiles::Raster& raster);

// The size of a texture from its header alone: no pixel is read, so no limit
// applies. The same refusals as LoadImageFile for a file that is missing or
// whose header is bad.
GraphicSize TextureSize(const std::string& fileName);
int32_t TextureWidth(const std::string& fileName);

// Raises the unknown-extension error unless the name can be written, so a
// long command can refuse an output name before it starts.
void CheckSavableName(const std::string& fileName);

// Opens the file a picture will be saved to, before the work that makes the
// picture: an unwritable target fails here, at once, with "Impossible de créer
// le fichier NAME" (AtomicFile.h), an unknown extension as CheckSavableName.
std::unique_ptr<FileReplacement> OpenImageFile(const std::string& fileName);

// Writes a picture's bitmap into a file opened by OpenImageFile, in the kind
// its name says, and puts it in place. BMP keeps the bitmap's form; PNG, JPEG
// and TIFF hold its colours at 8 bits per channel. "Erreur d'écriture dans le
// flux" when writing fails; the older file, if any, stays whole.
void SaveImageFile(const Picture& picture, FileReplacement& file,
                   const imagefiles::WriteSettings& settings = {});

} // namespace gyrelle::render
