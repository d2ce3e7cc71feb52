#pragma once
// Pictures in and out by file extension. BMP (and the icon and metafile kinds
// the window's loader knows) goes through the platform's own reader and
// writer, so depth and colour table are kept byte for byte. PNG, JPEG and
// TIFF go through Qt's image I/O at 8 bits per channel: read as a 24-bit
// bitmap, written from the bitmap's colours. Qt is in a module loaded only for
// those (QtImageModule.h).
#include "platform/AtomicFile.h"
#include "platform/Picture.h"

#include <string>

namespace gyrelle::cli {

// Loads a picture. Unknown extensions fail as the window's loader fails
// ("Extension de fichier graphique inconnue (.xyz)"), a missing file or one
// that is not a regular file with "Impossible d'ouvrir le fichier NAME", an
// unreadable image with "Image bitmap incorrecte". The size is checked from
// the header against the pixel limit and the memory available before any
// pixel is decoded (PictureBudget.h).
Picture LoadImageFile(const std::string& fileName);

// A picture's size from its header alone: no pixel is read, so no limit
// applies. The same refusals as LoadImageFile for a file that is missing or
// whose header is bad.
GraphicSize ImageFileSize(const std::string& fileName);

// Raises the unknown-extension error unless SaveImageFile can write the name,
// so a long command can refuse an output name before it starts.
void CheckSavableName(const std::string& fileName);

// Opens the file a picture will be saved to, before the work that makes the
// picture: an unwritable target fails here, at once, with "Impossible de créer
// le fichier NAME" (AtomicFile.h), an unknown extension as CheckSavableName.
std::unique_ptr<FileReplacement> OpenImageFile(const std::string& fileName);

// Writes a picture's bitmap into a file opened by OpenImageFile, in the kind
// its name says, and puts it in place. "Erreur d'écriture dans le flux" when
// writing fails; the older file, if any, stays whole.
void SaveImageFile(const Picture& picture, FileReplacement& file);

} // namespace gyrelle::cli
