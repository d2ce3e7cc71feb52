#pragma once
// The texture file dialog: Qt's own file dialog (not the desktop's) with a
// preview of the selected picture beside the file list. A confirmed name is
// handed to onConfirm before the dialog closes, so a load that fails is
// reported over the dialog that is still open.
#include "app/PictureFiles.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QLabel;

namespace gyrelle::app {

// Receives the full path being confirmed; canClose arrives true.
using ConfirmHandler = std::function<void(const QString& confirmedName, bool& canClose)>;

class PictureFileDialog : public QFileDialog {
    Q_OBJECT
public:
    PictureFileDialog(QWidget* parent, const QString& proposedName, const QStringList& filters);

    ConfirmHandler onConfirm;

    // The preview's label, for those who want to look at it.
    QLabel* preview() const { return preview_; }

public slots:
    void accept() override;

private:
    void showPreview(const QString& path);

    QLabel* preview_ = nullptr;
};

// Chooses a picture file: the texture, or the reference image.
class TextureDialog {
public:
    // The current picture's name: "example.bmp" (or "reference.bmp") after
    // start-up, then the full path of the last one loaded.
    QString fileName;
    QStringList filters = PictureNameFilters();
    ConfirmHandler onConfirm;

    // Runs the dialog modally; true when a name was confirmed.
    bool run(QWidget* parent);

    // fileName as the file system spells it, for code that opens or names files.
    std::string nativeFileName() const;

    // Tests replace the modal loop: the runner gets the live dialog and
    // confirms (selectFile + accept) or cancels (reject) it. Empty: exec().
    std::function<void(PictureFileDialog&)> modalRunner;
};

} // namespace gyrelle::app
