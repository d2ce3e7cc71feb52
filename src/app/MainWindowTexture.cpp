// "Texture": choosing and loading another texture; and the reference image,
// which the menu and a drop can replace.
#include "app/MainWindow.h"

#include "app/PictureFiles.h"
#include "imagefiles/HealpixFile.h"
#include "render/ImageFile.h"

#include <QFile>
#include <QFileInfo>

namespace gyrelle::app {

namespace {
// Files from this size on take long enough to read (a 16k sky: seconds) that
// the caption says what the window is doing meanwhile.
constexpr qint64 kLongReadBytes = qint64(32) << 20;
} // namespace

void MainWindow::chooseTexture()
{
    textureDialog.run(this);
}

void MainWindow::loadChosenTexture(const QString& confirmedName, bool& canClose)
{
    (void)canClose; // a confirmed name always closes the dialog, loaded or not
    openTexture(confirmedName);
}

void MainWindow::openTexture(const QString& fileName)
{
    // One read for both pictures; nothing changes unless it succeeds, and the
    // texture's name follows only a texture that did load, so that "Project"
    // never names its output after a file it did not read. A PNG, JPEG or
    // TIFF shows at 8 bits; "Project" reads its file again at its own depth.
    gyrelle::Picture texture = readShowingCaption(fileName);
    texturePicture->setPicture(texture);
    outputPicture->setPicture(std::move(texture));
    textureWidth = outputPicture->picture().width();
    textureDialog.fileName = fileName;
}

gyrelle::Picture MainWindow::readShowingCaption(const QString& fileName)
{
    if (QFileInfo(fileName).size() < kLongReadBytes)
        return LoadWindowPicture(fileName);
    struct RestoreCaption {
        MainWindow* window;
        QString caption;
        ~RestoreCaption() { window->setCaption(caption); }
    } restore{this, caption()};
    setCaption(QStringLiteral("Reading %1\u2026").arg(QFileInfo(fileName).fileName()));
    return LoadWindowPicture(fileName);
}

bool MainWindow::textureIsRaster() const
{
    return render::IsImageFileName(textureDialog.nativeFileName())
           || imagefiles::isHealpixFile(textureDialog.nativeFileName());
}

void MainWindow::chooseReference()
{
    referenceDialog.run(this);
}

void MainWindow::openReference(const QString& fileName)
{
    referencePicture->setPicture(readShowingCaption(fileName));
    referenceDialog.fileName = fileName;
}

} // namespace gyrelle::app
