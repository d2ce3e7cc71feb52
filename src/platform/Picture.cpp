/*
 * Tells a file's kind from its name and keeps one picture in one of several states: pixels in
 * bitmap_, a bare size for an icon or metafile, or nothing. Loading, setting and clearing each
 * replace the kind, the bitmap and the two sizes together and then call touch(), so nothing of the
 * former picture shows through. Writing pixels through the reference from bitmap() does not raise
 * the generation; the writer has to call touch() itself.
 */
#include "platform/Picture.h"

#include "platform/Exceptions.h"
#include "platform/FileBytes.h"
#include "platform/GraphicSize.h"

#include <utility>

namespace gyrelle {

std::string pictureExtension(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    const size_t slash = fileName.rfind('/');
    // A dot in a folder name does not count: "a.b/c" has its last slash after its last dot, so the
    // result is empty.
    if (slash != std::string::npos && slash > dot)
        return std::string();
    return fileName.substr(dot + 1);
}

std::string pictureKindOf(const std::string& fileName)
{
    std::string kind = pictureExtension(fileName);
    for (char& c : kind)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return kind;
}

void Picture::loadFromFile(const std::string& fileName)
{
    // The kind comes from the name alone, so an unknown extension fails
    // before the file is opened.
    const std::string kind = pictureKindOf(fileName);
    if (kind == "bmp") {
        // Loaded into a local first: if the load throws, no member has changed yet.
        gyrelle::Bitmap b = gyrelle::Bitmap::load(fileName);
        bitmap_ = std::move(b);
        kind_ = Kind::Bitmap;
        otherWidth_ = otherHeight_ = 0;
    } else if (kind == "ico" || kind == "emf" || kind == "wmf") {
        const std::vector<uint8_t> bytes = readFileBytes(fileName);
        // Reading and parsing can both throw, so they come before the first member is assigned.
        const GraphicSize s = kind == "ico" ? readIconSize(bytes.data(), bytes.size())
                                            : readMetafileSize(bytes.data(), bytes.size());
        bitmap_ = gyrelle::Bitmap();
        kind_ = kind == "ico" ? Kind::Icon : Kind::Metafile;
        otherWidth_ = s.width;
        otherHeight_ = s.height;
    } else {
        throw EInvalidGraphic(messages::unknownExtension(pictureExtension(fileName)));
    }
    touch();
}

int32_t Picture::width() const
{
    switch (kind_) {
    case Kind::Bitmap:
        return bitmap_.width();
    case Kind::Icon:
    case Kind::Metafile:
        return otherWidth_;
    default:
        return 0;
    }
}

int32_t Picture::height() const
{
    switch (kind_) {
    case Kind::Bitmap:
        return bitmap_.height();
    case Kind::Icon:
    case Kind::Metafile:
        return otherHeight_;
    default:
        return 0;
    }
}

gyrelle::Bitmap& Picture::bitmap()
{
    // An empty picture gets through and hands out its blank bitmap_. Filling that leaves kind_ at
    // Empty and width() at 0; only setBitmap or a load makes it a bitmap.
    if (kind_ == Kind::Icon || kind_ == Kind::Metafile)
        throw EUnsupportedOperation(messages::kNoBitmap);
    return bitmap_;
}

const gyrelle::Bitmap& Picture::bitmap() const
{
    if (kind_ == Kind::Icon || kind_ == Kind::Metafile)
        throw EUnsupportedOperation(messages::kNoBitmap);
    return bitmap_;
}

void Picture::setBitmap(gyrelle::Bitmap b)
{
    bitmap_ = std::move(b);
    kind_ = Kind::Bitmap;
    otherWidth_ = otherHeight_ = 0;
    touch();
}

void Picture::clear()
{
    bitmap_ = gyrelle::Bitmap();
    kind_ = Kind::Empty;
    otherWidth_ = otherHeight_ = 0;
    touch();
}

} // namespace gyrelle
