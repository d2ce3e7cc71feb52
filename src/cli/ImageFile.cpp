/*
 * Loads, measures and saves pictures, choosing the codec by the file name's extension. qtFormat
 * makes that choice: PNG, JPEG and TIFF go through the Qt module, and other names go to the
 * program's own picture code. For saving, OpenImageFile checks the name and hands out the
 * FileReplacement that SaveImageFile later writes to, so a name that cannot be saved fails before
 * there is a picture to write.
 */
#include "cli/ImageFile.h"

#include "cli/QtImageModule.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"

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
    // The pixel limit is passed along on this path only; the picture's own loader above is called
    // without one.
    picture.setBitmap(QtImageModule().load(fileName, format, pixelLimit()));
    return picture;
}

GraphicSize ImageFileSize(const std::string& fileName)
{
    if (const char* format = qtFormat(fileName))
        return QtImageModule().readSize(fileName, format);
    if (pictureKindOf(fileName) == "bmp")
        return Bitmap::readSize(fileName);
    // Icons and metafiles: their loader reads no more than a header's worth.
    Picture picture;
    picture.loadFromFile(fileName);
    return GraphicSize{picture.width(), picture.height()};
}

void CheckSavableName(const std::string& fileName)
{
    const std::string kind = pictureKindOf(fileName);
    // BMP is the one kind that can be saved without Qt; icons and metafiles can be loaded but are
    // refused here.
    if (kind != "bmp" && !qtFormat(fileName))
        throw EInvalidGraphic(messages::unknownExtension(pictureExtension(fileName)));
    // A missing Qt module is known before the work, not after it.
    if (qtFormat(fileName))
        QtImageModule();
}

std::unique_ptr<FileReplacement> OpenImageFile(const std::string& fileName)
{
    CheckSavableName(fileName);
    return std::make_unique<FileReplacement>(fileName);
}

// Expects a file from OpenImageFile: the extension is not checked again, and any name without a Qt
// format is written as a bitmap.
void SaveImageFile(const Picture& picture, FileReplacement& file)
{
    const Bitmap& bitmap = picture.bitmap();
    const char* format = qtFormat(file.fileName());
    if (!format) {
        bitmap.save(file);
        return;
    }
    const QtImageCodec& codec = QtImageModule();
    file.write([&](FileSink& sink) { codec.encode(bitmap, format, sink); });
}

} // namespace gyrelle::cli
