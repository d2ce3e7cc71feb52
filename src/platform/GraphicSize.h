#pragma once
// The size of a graphic the program cannot draw into: enough of an icon's or
// a metafile's header to know its size and to refuse a bad file.
#include <cstddef>
#include <cstdint>

namespace gyrelle {

struct GraphicSize {
    int32_t width = 0;
    int32_t height = 0;
};

// An icon file (ICONDIR): the size of its first image. "Image icône incorrecte"
// for anything that is not a well-formed icon directory.
GraphicSize readIconSize(const uint8_t* data, size_t size);

// An enhanced metafile, or a placeable Windows metafile, in pixels at 96 dots
// per inch. "MetaFichier incorrect" for anything else.
GraphicSize readMetafileSize(const uint8_t* data, size_t size);

} // namespace gyrelle
