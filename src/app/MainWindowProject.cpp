// "Project": turns the texture through the three angles into the output image.
#include "app/MainWindow.h"

#include "commands/ProjectCommand.h"

namespace gyrelle::app {

void MainWindow::project()
{
    const gyrelle::AngleTexts angles{latitudeBox->text().toStdString(),
                                     longitudeBox->text().toStdString(),
                                     scrollBox->text().toStdString()};
    // Pixels written before a failure stay written and must show as they are
    // wherever the output is visible, so the area learns of them either way.
    struct RedrawOnExit {
        PictureArea* area;
        ~RedrawOnExit() { area->changed(); }
    } redraw{outputPicture};

    const auto showCaption = [this](const std::string& caption) {
        setCaption(QString::fromStdString(caption));
    };
    gyrelle::ProjectTexture(angles, decimalSeparator, textureWidth, texturePicture->picture(),
                            outputPicture->picture(), textureDialog.nativeFileName(), showCaption);

    outputPicture->show();
    referencePicture->hide();
}

} // namespace gyrelle::app
