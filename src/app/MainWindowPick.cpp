// "Pick object N…": an object's positions pointed at with the mouse.
#include "app/MainWindow.h"

#include "app/PickDialog.h"
#include "platform/Bitmap.h"

namespace gyrelle::app {

namespace {
const gyrelle::Bitmap& bitmapOf(const PictureArea& area)
{
    static const gyrelle::Bitmap none;
    return area.picture().hasBitmap() ? area.picture().bitmap() : none;
}
} // namespace

void MainWindow::pickObject(int object)
{
    QLineEdit* const boxes[2][2] = {
        {object == 1 ? textureObject1X : textureObject2X, object == 1 ? textureObject1Y : textureObject2Y},
        {object == 1 ? referenceObject1X : referenceObject2X, object == 1 ? referenceObject1Y : referenceObject2Y},
    };
    // The dialog opens on what the boxes hold: a picked point while they
    // still hold its pixel, else the pixel they name.
    std::array<std::optional<PixelPoint>, 2> start;
    for (size_t i = 0; i < 2; ++i) {
        const PickSide side = PickSide(i);
        const QString x = boxes[i][0]->text(), y = boxes[i][1]->text();
        start[i] = pickedPositions.point(object, side, x, y);
        bool xOk = false, yOk = false;
        const qlonglong column = x.trimmed().toLongLong(&xOk), row = y.trimmed().toLongLong(&yOk);
        if (!start[i] && xOk && yOk)
            start[i] = pixelCentre(column, row);
    }

    PickDialog dialog(this, object, bitmapOf(*texturePicture), bitmapOf(*referencePicture), start,
                      decimalSeparator);
    if (pickRunner)
        pickRunner(dialog);
    else
        dialog.exec();
    if (dialog.result() != QDialog::Accepted)
        return;
    for (size_t i = 0; i < 2; ++i) {
        const std::optional<PixelPoint> p = dialog.picked()[i];
        if (!p)
            continue;
        const std::array<QString, 2> texts = PickedPositions::boxTexts(*p);
        boxes[i][0]->setText(texts[0]);
        boxes[i][1]->setText(texts[1]);
        pickedPositions.remember(object, PickSide(i), *p);
    }
}

} // namespace gyrelle::app
