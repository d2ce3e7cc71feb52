// "Project": turns the texture through the three angles into the output image;
// "Project with…": the same with a filter, a size, a kind and a name chosen.
#include "app/MainWindow.h"

#include "app/PictureFiles.h"
#include "app/ProjectWithDialog.h"
#include "commands/ProjectCommand.h"
#include "commands/ProjectFileCommand.h"

#include <QFile>

namespace gyrelle::app {

namespace {
gyrelle::AngleTexts anglesOf(const MainWindow& w)
{
    return {w.latitudeBox->text().toStdString(), w.longitudeBox->text().toStdString(),
            w.scrollBox->text().toStdString()};
}
} // namespace

void MainWindow::project()
{
    // A PNG, JPEG or TIFF texture is projected from its file, at its own
    // depth, into a file of its own kind; a bitmap as the window holds it.
    if (textureIsRaster()) {
        projectFile(ProjectChoices{}, WindowOutputName(textureDialog.nativeFileName(), anglesOf(*this)));
        return;
    }
    const gyrelle::AngleTexts angles = anglesOf(*this);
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

void MainWindow::projectWith()
{
    ProjectWithDialog dialog(this, textureDialog.nativeFileName(), anglesOf(*this), projectChoices);
    if (projectWithRunner)
        projectWithRunner(dialog);
    else
        dialog.exec();
    if (dialog.result() != QDialog::Accepted)
        return;
    // The choices last even when the run then fails: the next try starts from them.
    projectChoices = dialog.choices();
    projectFile(projectChoices, QFile::encodeName(dialog.outputName()).toStdString());
}

void MainWindow::projectFile(const ProjectChoices& choices, const std::string& outputName)
{
    gyrelle::ProjectFileRequest request;
    request.textureName = textureDialog.nativeFileName();
    request.angles = ChosenAngles(choices, request.textureName, anglesOf(*this), decimalSeparator);
    request.separator = decimalSeparator;
    request.filter = choices.filter;
    request.size = choices.form == OutputFormChoice::Equirect ? ChosenSize(choices) : std::nullopt;
    ChosenForm(choices, request.cube, request.dome);
    request.healpix = ChosenHealpix(choices);
    request.outputName = outputName;
    request.settings = ChosenSettings(choices, outputName);
    request.settings.skyFrame = choices.toFrame;
    request.captions = [this](const std::string& caption) { setCaption(QString::fromStdString(caption)); };
    gyrelle::ProjectFile(request);

    // The right half shows what was written, at 8 bits (of six faces, the first).
    render::Projection written;
    written.cube = request.cube;
    const std::string shown = render::OutputFileNames({outputName, {}}, written).front();
    outputPicture->setPicture(LoadWindowPicture(QFile::decodeName(shown.c_str())));
    outputPicture->show();
    referencePicture->hide();
}

} // namespace gyrelle::app
