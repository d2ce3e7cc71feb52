#include "cli/ImageFile.h"

#include "cli/QtImageModule.h"
#include "platform/Exceptions.h"

namespace gyrelle::cli {

namespace {

// The Qt format name for an extension, or nullptr.
const char* qtFormat(const std::string& fileName)
{
    const std::string ext = pictureKindOf(fileName);
    if (ext == "png")
        return "png";
    if (ext == "jpg" || ext == "jpeg")
        return "jpeg";
    if (ext == "tif" || ext == "tiff")
        return "tiff";
    return nullptr;
}

} // namespace

Picture LoadImageFile(const std::string& fileName)
{
    Picture picture;
    const char* format = qtFormat(fileName);
    if (!format) {
        picture.loadFromFile(fileName);
        return picture;
    }
    picture.setBitmap(QtImageModule().load(fileName, format));
    return picture;
}

void CheckSavableName(const std::string& fileName)
{
    const std::string kind = pictureKindOf(fileName);
    if (kind != "bmp" && !qtFormat(fileName))
        throw EInvalidGraphic(messages::unknownExtension(pictureExtension(fileName)));
    // A missing Qt module is known before the work, not after it.
    if (qtFormat(fileName))
        QtImageModule();
}

void SaveImageFile(const Picture& picture, const std::string& fileName)
{
    CheckSavableName(fileName);
    const Bitmap& bitmap = picture.bitmap();
    const char* format = qtFormat(fileName);
    if (!format) {
        bitmap.save(fileName);
        return;
    }
    QtImageModule().save(bitmap, fileName, format);
}

} // namespace gyrelle::cli
