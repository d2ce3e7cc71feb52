#pragma once
// A picture area of the window: holds one picture and draws it stretched over
// the whole area or 1:1 from its top-left corner. Without a picture it draws
// nothing (what lies below shows through) but still takes the mouse presses
// over its whole rectangle.
//
// The words for pictures, one each:
//   Picture      what an area holds, as loaded from a file: a bitmap, an icon
//                or a metafile, or nothing (platform/Picture.h);
//   Bitmap       the pixels of a picture, the only kind the commands read and
//                write (platform/Bitmap.h);
//   PictureArea  a place on the window that shows one picture (this class);
//   drawing      the QImage an area paints, made from its bitmap and kept
//                until the picture changes (app/PictureDrawing.h).
#include "platform/Picture.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

namespace gyrelle::app {

class PictureArea : public QWidget {
    Q_OBJECT
public:
    PictureArea(QWidget* parent, bool stretched);

    bool stretched() const { return stretched_; }

    gyrelle::Picture& picture() { return picture_; }
    const gyrelle::Picture& picture() const { return picture_; }

    // Replaces the picture as a whole (a load that failed never gets here).
    void setPicture(gyrelle::Picture picture);
    // Loads a file into the picture; on failure the picture stays as it was.
    void loadFromFile(const std::string& fileName);
    // The bitmap of the picture, to draw on or read from. An empty area
    // first gets a white bitmap of its own size in the screen's depth; an
    // icon or a metafile has none and raises EUnsupportedOperation.
    gyrelle::Bitmap& bitmap();
    // To be called after the pixels were changed in place through picture():
    // the drawing is redone at the next repaint.
    void changed();

    // Mouse handlers. An area without them lets its presses go to the window,
    // never to an area below it.
    std::function<void(QMouseEvent*)> onMouseDown;
    std::function<void(QMouseEvent*)> onMouseUp;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Bits per pixel of the bitmap an empty area is given.
    static constexpr int kScreenBitCount = 32;

    const QImage& drawing();

    gyrelle::Picture picture_;
    bool stretched_;
    // The drawing is kept until the picture changes: repainting an area over
    // a texture of 8192 columns must not sample it again.
    uint64_t replacements_ = 0;
    QImage cache_;
    bool cacheValid_ = false;
    uint64_t cacheReplacements_ = 0;
    uint64_t cacheGeneration_ = 0;
    QSize cacheSize_;
};

} // namespace gyrelle::app
