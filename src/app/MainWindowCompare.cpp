// The compare view: blinking the reference against the output while a button is held.
#include "app/CropOrigin.h"
#include "app/MainWindow.h"
#include "platform/BlockCopy.h"

namespace gyrelle::app {

namespace {
// One block copy into the compare picture. The compare picture's bitmap is
// taken first, so it exists even when the source then turns out to have no
// pixels (an icon or a metafile as output).
void CopyCrop(PictureArea& source, CropCorner at, PictureArea& zoom)
{
    gyrelle::Bitmap& target = zoom.bitmap();
    const gyrelle::Bitmap& from = source.bitmap();
    gyrelle::CopyBlock(from, at.column, at.row, target);
    zoom.changed();
}
} // namespace

// Any button starts the view. Qt sends a button's release to the area that took
// its press, whichever the button, so no button leaves the reference on top.
void MainWindow::showReferenceCrop(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y)
{
    (void)button, (void)modifiers;
    referencePicture->show();
    // The width is read before the surface is taken: an empty reference gives
    // its first crop for a width of 0, and a width of 512 afterwards.
    const CropCorner at = CropOrigin(x, y, referencePicture->picture().width());
    CopyCrop(*referencePicture, at, *zoomPicture);
    zoomPicture->show();
    repaintNow();
}

void MainWindow::showOutputCrop(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y)
{
    (void)button, (void)modifiers;
    referencePicture->hide();
    const CropCorner at = CropOrigin(x, y, textureWidth);
    CopyCrop(*outputPicture, at, *zoomPicture);
    zoomPicture->show();
    repaintNow();
}

} // namespace gyrelle::app
