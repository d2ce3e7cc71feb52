// Start-up: the two start-up pictures, the window's size and place.
#include "app/Form1.h"

#include "app/HandlerGuard.h"

#include <QGuiApplication>
#include <QScreen>

namespace gyrelle::app {

void TForm1::FormCreate()
{
    OpenPictureDialog1.FileName = QStringLiteral("example.bmp");

    // Each load reports its own failure and the steps that do not depend on
    // it still run: a missing reference image must not leave TexWidth at 0
    // under a texture that shows.
    RunGuarded(this, [this] {
        gyrelle::Picture texture;
        texture.loadFromFile("example.bmp");
        Ima_cyl->setPicture(texture);            // the texture
        Ima_fish->setPicture(std::move(texture)); // the output starts as a copy of it
    });
    RunGuarded(this, [this] { Ima_ref->loadFromFile("reference.bmp"); });

    setFixedSize(1024, 256);
    // Centred by the client size, so the frame lies off the exact centre by
    // half its borders; the frame's top-left corner is what Left and Top place.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int left = (screen.width() - width()) / 2;
    const int top = (screen.height() - height()) / 2;
    move(screen.x() + left, screen.y() + top);

    TexWidth = Ima_cyl->picture().width();
}

} // namespace gyrelle::app
