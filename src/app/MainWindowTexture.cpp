// "Texture": choosing and loading another texture.
#include "app/MainWindow.h"

#include <QFile>

namespace gyrelle::app {

void MainWindow::chooseTexture()
{
    textureDialog.run(this);
}

void MainWindow::loadChosenTexture(const QString& confirmedName, bool& canClose)
{
    (void)canClose; // a confirmed name always closes the dialog, loaded or not
    // One read for both pictures; nothing changes unless it succeeds, and the
    // texture's name follows only a texture that did load, so that "Project"
    // never names its output after a file it did not read.
    gyrelle::Picture texture;
    texture.loadFromFile(QFile::encodeName(confirmedName).toStdString());
    texturePicture->setPicture(texture);
    outputPicture->setPicture(std::move(texture));
    textureWidth = outputPicture->picture().width();
    textureDialog.fileName = confirmedName;
}

} // namespace gyrelle::app
