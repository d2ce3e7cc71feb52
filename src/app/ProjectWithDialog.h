#pragma once
// "Project with…": the filter, the output's width, its kind and compression
// and its name, chosen before a projection. Opens on the choices of the last
// run; the name is proposed by the window's rule for the kind chosen until
// the user types one of their own.
#include "app/ProjectChoices.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace gyrelle::app {

class ProjectWithDialog : public QDialog {
    Q_OBJECT
public:
    ProjectWithDialog(QWidget* parent, std::string textureFileName, AngleTexts angles,
                      const ProjectChoices& choices);

    ProjectChoices choices() const;
    QString outputName() const;

    // The controls, for tests that drive the dialog.
    QComboBox* filterBox = nullptr;
    QSpinBox* widthBox = nullptr;
    QComboBox* kindBox = nullptr;
    QLineEdit* compressionBox = nullptr;
    QLineEdit* nameBox = nullptr;
    QComboBox* fromFrameBox = nullptr; // "the texture's", then the frames
    QComboBox* toFrameBox = nullptr;   // "the angles' boxes", then the frames
    // The output's form: the sky, a cube map or a dome frame, and theirs.
    QComboBox* formBox = nullptr;
    QSpinBox* cubeSizeBox = nullptr;
    QComboBox* cubeLayoutBox = nullptr;
    QComboBox* cubePresetBox = nullptr;
    QSpinBox* domeSizeBox = nullptr;
    QDoubleSpinBox* fovBox = nullptr;
    QDoubleSpinBox* tiltBox = nullptr;
    QDoubleSpinBox* azimuthBox = nullptr;
    QSpinBox* nsideBox = nullptr;    // a HEALPix map's Nside
    QCheckBox* nestedBox = nullptr;  // … and NESTED order

private:
    void proposeName();
    void enableFormBoxes();

    std::string textureFileName_;
    AngleTexts angles_;
    QString proposed_; // the name last proposed; a different one was typed
};

} // namespace gyrelle::app
