// "Texture": choosing and loading another texture.
#include "app/Form1.h"

#include <QFile>

namespace gyrelle::app {

void TForm1::Button2Click()
{
    OpenPictureDialog1.Execute(this);
}

void TForm1::OpenPictureDialog1CanClose(const QString& confirmedName, bool& CanClose)
{
    (void)CanClose; // a confirmed name always closes the dialog, loaded or not
    // One read for both pictures; nothing changes unless it succeeds, and the
    // texture's name follows only a texture that did load, so that "Project"
    // never names its output after a file it did not read.
    gyrelle::Picture texture;
    texture.loadFromFile(QFile::encodeName(confirmedName).toStdString());
    Ima_cyl->setPicture(texture);
    Ima_fish->setPicture(std::move(texture));
    TexWidth = Ima_fish->picture().width();
    OpenPictureDialog1.FileName = confirmedName;
}

} // namespace gyrelle::app
