#pragma once
// A picture as the window's image areas hold it: nothing, a bitmap, or an icon
// or metafile (known only by its size; it has no pixels to read or write).
#include "platform/Bitmap.h"

#include <string>

namespace gyrelle {

class Picture {
public:
    enum class Kind { Empty, Bitmap, Icon, Metafile };

    // Chooses the kind by the name's extension ("bmp", "ico", "emf", "wmf",
    // any case) and loads the file. On failure the picture stays as it was.
    void loadFromFile(const std::string& fileName);

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::Empty; }
    int32_t width() const;  // 0 for an empty picture
    int32_t height() const;

    // The pixels. An icon or metafile raises EUnsupportedOperation with
    // "Impossible de modifier que les images comportant un bitmap". An empty
    // picture has none: hasBitmap() tells.
    bool hasBitmap() const { return kind_ == Kind::Bitmap; }
    gyrelle::Bitmap& bitmap();
    const gyrelle::Bitmap& bitmap() const;

    void setBitmap(gyrelle::Bitmap b);
    void clear();

    // Bumped on every change, so that views can cache what they draw.
    uint64_t generation() const { return generation_; }
    void touch() { ++generation_; }

private:
    Kind kind_ = Kind::Empty;
    gyrelle::Bitmap bitmap_;
    int32_t otherWidth_ = 0; // icon or metafile
    int32_t otherHeight_ = 0;
    uint64_t generation_ = 0;
};

// The extension as the loader sees it: the text after the last "." that comes
// after the last "/", or empty.
std::string pictureExtension(const std::string& fileName);

// The extension with A … Z in lower case: what the kind of a file is told by.
std::string pictureKindOf(const std::string& fileName);

} // namespace gyrelle
