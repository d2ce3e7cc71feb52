/*
 * Holds one picture and paints it from a cached QImage. drawing() rebuilds the cache when the
 * replacement count, the picture's generation or the widget's size differs from what it was made
 * with. setPicture() advances the count, and code that alters pixels in place calls changed()
 * afterwards.
 */
#include "app/PictureArea.h"

#include "app/PictureDrawing.h"

#include <QMouseEvent>
#include <QPainter>

namespace gyrelle::app {

PictureArea::PictureArea(QWidget* parent, bool stretched)
    : QWidget(parent), stretched_(stretched)
{
    // Painting covers only what the picture covers: no background of its own.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void PictureArea::setPicture(gyrelle::Picture picture)
{
    picture_ = std::move(picture);
    ++replacements_; // generations of different pictures may coincide
    update();
}

void PictureArea::loadFromFile(const std::string& fileName)
{
    gyrelle::Picture loaded;
    // An exception here leaves picture_ untouched, since only the local has been altered.
    loaded.loadFromFile(fileName);
    setPicture(std::move(loaded));
}

gyrelle::Bitmap& PictureArea::bitmap()
{
    if (picture_.isEmpty()) {
        gyrelle::Picture blank;
        // The blank takes the area's size at this moment and does not grow with it later.
        blank.setBitmap(gyrelle::Bitmap::filled(width(), height(), kScreenBitCount, gyrelle::kWhite));
        setPicture(std::move(blank));
    }
    return picture_.bitmap();
}

void PictureArea::changed()
{
    picture_.touch();
    update();
}

const QImage& PictureArea::drawing()
{
    if (!cacheValid_ || cacheReplacements_ != replacements_
        || cacheGeneration_ != picture_.generation() || cacheSize_ != size()) {
        // A picture without a bitmap is cached as a null image, so cacheValid_ rather than the
        // image tells whether the cache was filled.
        cache_ = picture_.hasBitmap() ? DrawBitmap(picture_.bitmap(), size(), stretched_) : QImage();
        cacheReplacements_ = replacements_;
        cacheGeneration_ = picture_.generation();
        cacheSize_ = size();
        cacheValid_ = true;
    }
    return cache_;
}

void PictureArea::paintEvent(QPaintEvent*)
{
    const QImage& image = drawing();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void PictureArea::mousePressEvent(QMouseEvent* event)
{
    if (!onMouseDown) {
        // Qt offers an ignored press to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    onMouseDown(event);
}

void PictureArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (!onMouseUp) {
        event->ignore();
        return;
    }
    event->accept();
    onMouseUp(event);
}

} // namespace gyrelle::app
