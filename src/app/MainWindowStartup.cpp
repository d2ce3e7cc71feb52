// Start-up: the two start-up pictures, the window's size and place.
#include "app/MainWindow.h"

#include "app/HandlerGuard.h"

#include <QGuiApplication>
#include <QScreen>

namespace gyrelle::app {

void MainWindow::startUp()
{
    textureDialog.fileName = QStringLiteral("example.bmp");

    // Each load reports its own failure and the steps that do not depend on
    // it still run: a missing reference image must not leave textureWidth at 0
    // under a texture that shows.
    RunGuarded(this, [this] {
        gyrelle::Picture texture;
        texture.loadFromFile("example.bmp");
        texturePicture->setPicture(texture);            // the texture
        outputPicture->setPicture(std::move(texture)); // the output starts as a copy of it
    });
    RunGuarded(this, [this] { referencePicture->loadFromFile("reference.bmp"); });

    setFixedSize(1024, 256);
    // Centred by the client size, so the frame lies off the exact centre by
    // half its borders; the frame's top-left corner goes to that point.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint frameAt(screen.x() + (screen.width() - width()) / 2,
                         screen.y() + (screen.height() - height()) / 2);
    // An error box shown above has already made the window native, and Qt
    // takes a move() of a native window as the place of its client area: the
    // frame would land up and left by its borders. The window is not shown
    // yet, so its native side is let go and made again on show, from a
    // position that means the frame, as on a start without errors.
    if (testAttribute(Qt::WA_WState_Created) && !isVisible())
        destroy();
    move(frameAt);

    textureWidth = texturePicture->picture().width();
}

} // namespace gyrelle::app
