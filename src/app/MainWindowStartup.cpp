// Start-up: the two start-up pictures, the window's size and place.
#include "app/MainWindow.h"

#include "app/HandlerGuard.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace gyrelle::app {

void MainWindow::startUp()
{
    textureDialog.FileName = QStringLiteral("example.bmp");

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
    // takes a move() of a native window as the client area's place: the frame
    // would then land up and left by its borders. Placing the frame through
    // the native window puts it where a clean start does.
    if (QWindow* native = windowHandle())
        native->setFramePosition(frameAt);
    else
        move(frameAt);

    textureWidth = texturePicture->picture().width();
}

} // namespace gyrelle::app
