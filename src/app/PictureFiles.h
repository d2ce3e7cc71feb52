#pragma once
// The picture files the window opens: the file dialogs' kinds, the loading
// of a texture or a reference image, and the dialogs' cheap previews.
#include "platform/Picture.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace gyrelle::app {

// The file dialogs' kinds: "Bitmaps (*.bmp)" first, the default, then the
// picture files the program reads at their own depth.
QStringList PictureNameFilters();

// Loads a picture for the window: a bitmap as it is, a PNG, JPEG or TIFF as
// a 24-bit bitmap of its colours at 8 bits (floating-point samples 0 … 1
// over the levels, clipped beyond). On failure nothing is returned
// and the platform's exception says why.
gyrelle::Picture LoadWindowPicture(const QString& fileName);

// A preview of a picture file that fits `area`, or a null image when the file
// cannot be read. Small pictures are decoded; for a large one only the header
// is read and `sizeText` says its size, so that browsing past a 16k sky costs
// nothing.
QImage PreviewOf(const QString& fileName, QSize area, QString& sizeText);

} // namespace gyrelle::app
