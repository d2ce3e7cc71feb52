/*
 * Picks the decoder for an image and supplies the fallback for reading by rows. The overload
 * taking a name settles the kind from the extension, then passes a file source to the other, which
 * calls that kind's open function.
 */
#include "imagefiles/ImageReader.h"

#include "imagefiles/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"

#include <algorithm>

namespace gyrelle::imagefiles {

std::unique_ptr<ImageReader> openImage(std::unique_ptr<ByteSource> source, FileKind kind)
{
    switch (kind) {
    case FileKind::Png: return openPng(std::move(source));
    case FileKind::Jpeg: return openJpeg(std::move(source));
    case FileKind::Tiff: return openTiff(std::move(source));
    case FileKind::Fits: return openFits(std::move(source));
    case FileKind::Exr: return openExr(std::move(source));
    }
    throw Exception("unknown image kind");
}

std::unique_ptr<ImageReader> openImage(const std::string& fileName)
{
    const std::optional<FileKind> kind = fileKindOf(fileName);
    if (!kind)
        throw EInvalidGraphic(messages::unknownExtension(pictureExtension(fileName)));
    return openImage(fileSource(fileName), *kind);
}

void ImageReader::readRows(const RowSink& sink)
{
    // Uses up the single read() allowed. The sink gets the picture as one band, or no call at all
    // when it is empty.
    Raster raster = read();
    if (raster.width() > 0 && raster.height() > 0)
        sink(raster.row(0), raster.stride(), 0, raster.height());
}

Raster readImage(const std::string& fileName) { return openImage(fileName)->read(); }

} // namespace gyrelle::imagefiles
