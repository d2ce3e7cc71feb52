// "Project": turns the texture through the three angles into the output image.
#include "app/Form1.h"

#include "projection/ProjectionCommand.h"

namespace gyrelle::app {

void TForm1::Button1Click()
{
    const gyrelle::ProjectionTexts texts{BegX->text().toStdString(), EndX->text().toStdString(),
                                         Edit3->text().toStdString()};
    // Pixels written before a failure stay written and must show as they are
    // wherever the output is visible, so the area learns of them either way.
    struct RedrawOnExit {
        PictureArea* area;
        ~RedrawOnExit() { area->changed(); }
    } redraw{Ima_fish};

    gyrelle::ProjectTexture(texts, TexWidth, Ima_cyl->picture(), Ima_fish->picture(),
                            OpenPictureDialog1.NativeFileName(),
                            [this](const std::string& caption) { setCaption(QString::fromStdString(caption)); });

    Ima_fish->show();
    Ima_ref->hide();
}

} // namespace gyrelle::app
