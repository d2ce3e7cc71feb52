#pragma once
// Pictures in and out by file extension. BMP (and the icon and metafile kinds
// the window's loader knows) goes through the platform's own reader and
// writer, so depth and colour table are kept byte for byte. PNG, JPEG and
// TIFF go through the image file library (imagefiles/) at their own depth.
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "platform/Picture.h"

#include <cstdint>
#include <string>

namespace gyrelle::cli {

// Whether the name is of a kind the image file library reads and writes.
bool IsImageFileName(const std::string& fileName);

// Loads a picture as a bitmap: BMP as it is, PNG, JPEG and TIFF as a 24-bit
// bitmap of their colours at 8 bits (what a BMP output of them holds).
// Unknown extensions fail as the window's loader fails ("Extension de
// fichier graphique inconnue (.xyz)"), a missing file with "Impossible
// d'ouvrir le fichier NAME".
Picture LoadImageFile(const std::string& fileName);

// A raster's colours as a 24-bit bitmap (alpha dropped, 16 bits rounded).
// Floating-point samples cannot be: EInvalidGraphic says so.
Bitmap BitmapOfRaster(const imagefiles::Raster& raster);

// The width of a texture: read from the header alone for PNG, JPEG and TIFF.
int32_t TextureWidth(const std::string& fileName);

// Raises the unknown-extension error unless the name can be written, so a
// long command can refuse an output name before it starts.
void CheckSavableName(const std::string& fileName);

// Writes a picture's bitmap; the file is replaced atomically. BMP keeps the
// bitmap's form; PNG, JPEG and TIFF hold its colours at 8 bits per channel.
// "Impossible de créer le fichier NAME" when it cannot be created, "Erreur
// d'écriture dans le flux" when writing fails.
void SaveImageFile(const Picture& picture, const std::string& fileName,
                   const imagefiles::WriteSettings& settings = {});

} // namespace gyrelle::cli
