#pragma once
// The interface between gyrelle-cli and its Qt image module
// (libgyrelle_qtimage.so). PNG, JPEG and TIFF go through Qt's image I/O, and
// Qt alone costs a BMP run several megabytes of mapped and touched library
// pages; so Qt lives in a module that the front end loads only when a name
// asks for one of those kinds. Both sides are built together by the same
// compiler, so C++ types and exceptions cross the boundary as they are: the
// platform errors thrown in the module are caught by the front end like its
// own (the C++ runtime matches their types by name).
#include "platform/AtomicFile.h"
#include "platform/Bitmap.h"
#include "platform/GraphicSize.h"

#include <string>

namespace gyrelle::cli {

struct QtImageCodec {
    // kQtImageCodecVersion of the module's build; a module left over from
    // another build with another table is refused rather than called.
    int version;
    // Reads a file of the given Qt format ("png", "jpeg", "tiff") as a 24-bit
    // bitmap. EFOpenError when the file cannot be opened or is not a regular
    // file, EInvalidGraphic ("Image bitmap incorrecte") when it is not an
    // image of that format. The size is read from the header first and
    // checked (PictureBudget.h) against `pixelLimit` (0: none) and the memory
    // available, before anything is decoded. The module holds its own copy of
    // the platform, so the limit is passed rather than shared.
    Bitmap (*load)(const std::string& fileName, const char* format, uint64_t pixelLimit);
    // The size from the header alone; errors as for load.
    GraphicSize (*readSize)(const std::string& fileName, const char* format);
    // Encodes a bitmap's colours in the given format into a sink (a file
    // opened by the front end). EWriteError when writing fails, EOutOfMemory
    // when the image cannot be made.
    void (*encode)(const Bitmap& bitmap, const char* format, FileSink& sink);
};

inline constexpr int kQtImageCodecVersion = 2;
inline constexpr const char* kQtImageModuleName = "libgyrelle_qtimage.so";
inline constexpr const char* kQtImageEntryName = "gyrelle_qtimage_codec";

} // namespace gyrelle::cli

// The module's one exported symbol.
extern "C" const gyrelle::cli::QtImageCodec* gyrelle_qtimage_codec();
