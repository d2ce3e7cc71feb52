#pragma once
// The messages of unreadable and unwritable image files, in this program's
// words: the format, then what is wrong with the file.
#include "imagefiles/ImageForm.h"
#include "platform/Exceptions.h"

#include <string>

namespace gyrelle::imagefiles {

// "PNG file is truncated"
[[noreturn]] inline void failTruncated(FileKind kind)
{
    throw EInvalidGraphic(std::string(fileKindName(kind)) + " file is truncated");
}

// "TIFF file is damaged (REASON)"
[[noreturn]] inline void failDamaged(FileKind kind, const std::string& reason)
{
    throw EInvalidGraphic(std::string(fileKindName(kind)) + " file is damaged (" + reason + ")");
}

// "the file is not a JPEG file", "the file is not an EXR file"
[[noreturn]] inline void failNotOfKind(FileKind kind)
{
    const std::string name = fileKindName(kind);
    const bool vowel = name.find_first_of("AEIOU") == 0;
    throw EInvalidGraphic(std::string(vowel ? "the file is not an " : "the file is not a ") + name + " file");
}

// "TIFF: unsupported colour space CMYK"
[[noreturn]] inline void failUnsupported(FileKind kind, const std::string& what)
{
    throw EInvalidGraphic(std::string(fileKindName(kind)) + ": unsupported " + what);
}

} // namespace gyrelle::imagefiles
