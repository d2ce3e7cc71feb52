// "Texture": choosing and loading another texture; and the reference image,
// which the menu and a drop can replace.
#include "app/MainWindow.h"

#include "app/PictureFiles.h"
#include "render/ImageFile.h"

#include <QFile>

namespace gyrelle::app {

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
    gyrelle::Picture texture = LoadWindowPicture(fileName);
    texturePicture->setPicture(texture);
    outputPicture->setPicture(std::move(texture));
    textureWidth = outputPicture->picture().width();
    textureDialog.fileName = fileName;
}

bool MainWindow::textureIsRaster() const
{
    return render::IsImageFileName(textureDialog.nativeFileName());
}

void MainWindow::chooseReference()
{
    referenceDialog.run(this);
}

void MainWindow::openReference(const QString& fileName)
{
    referencePicture->setPicture(LoadWindowPicture(fileName));
    referenceDialog.fileName = fileName;
}

} // namespace gyrelle::app
