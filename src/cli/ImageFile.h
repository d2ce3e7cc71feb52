#pragma once
// Pictures in and out by file extension. BMP (and the icon and metafile kinds
// the window's loader knows) goes through the platform's own reader and
// writer, so depth and colour table are kept byte for byte. PNG, JPEG and
// TIFF go through Qt's image I/O at 8 bits per channel: read as a 24-bit
// bitmap, written from the bitmap's colours. Qt is in a module loaded only for
// those (QtImageModule.h).
#include "platform/Picture.h"

#include <string>

namespace gyrelle::cli {

// Loads a picture. Unknown extensions fail as the window's loader fails
// ("Extension de fichier graphique inconnue (.xyz)"), a missing file with
// "Impossible d'ouvrir le fichier NAME", an unreadable image with
// "Image bitmap incorrecte".
Picture LoadImageFile(const std::string& fileName);

// Raises the unknown-extension error unless SaveImageFile can write the name,
// so a long command can refuse an output name before it starts.
void CheckSavableName(const std::string& fileName);

// Writes a picture's bitmap; the file is replaced atomically. "Impossible de
// créer le fichier NAME" when it cannot be created, "Erreur d'écriture dans
// le flux" when writing fails.
void SaveImageFile(const Picture& picture, const std::string& fileName);

} // namespace gyrelle::cli
