// The compare view: blinking the reference against the output while a button is held.
#include "app/CropOrigin.h"
#include "app/DrawingSurface.h"
#include "app/Form1.h"
#include "platform/BlockCopy.h"

namespace gyrelle::app {

namespace {
// One block copy into the compare picture. The compare picture's surface is
// taken first, so it exists even when the source then turns out to have no
// pixels (an icon or a metafile as output).
void CopyCrop(PictureArea& source, CropCorner at, PictureArea& zoom)
{
    gyrelle::Bitmap& target = DrawingSurface(zoom);
    const gyrelle::Bitmap& from = DrawingSurface(source);
    gyrelle::CopyBlock(from, at.column, at.row, target);
    zoom.changed();
}
} // namespace

// Any button starts the view. Qt sends a button's release to the area that took
// its press, whichever the button, so no button leaves the reference on top.
void TForm1::Ima_fishMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    (void)Button, (void)Shift;
    Ima_ref->show();
    // The width is read before the surface is taken: an empty reference gives
    // its first crop for a width of 0, and a width of 512 afterwards.
    const CropCorner at = CropOrigin(X, Y, Ima_ref->picture().width());
    CopyCrop(*Ima_ref, at, *Ima_zoom);
    Ima_zoom->show();
    Refresh();
}

void TForm1::Ima_fishMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    (void)Button, (void)Shift;
    Ima_ref->hide();
    const CropCorner at = CropOrigin(X, Y, TexWidth);
    CopyCrop(*Ima_fish, at, *Ima_zoom);
    Ima_zoom->show();
    Refresh();
}

} // namespace gyrelle::app
