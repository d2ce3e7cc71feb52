/*
 * Shows Qt's own file dialog with a picture preview and lets a handler decide whether a confirmed
 * name may close it. run() builds the dialog from fileName and filters and passes onConfirm on;
 * accept() then calls it before closing. fileName is only read here, so a chosen name reaches the
 * caller through onConfirm.
 */
#include "app/TextureDialog.h"

#include "app/HandlerGuard.h"
#include "app/PictureFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace gyrelle::app {

namespace {
// Sky textures are twice as wide as high.
constexpr int kPreviewWidth = 192;
constexpr int kPreviewHeight = 96;
} // namespace

PictureFileDialog::PictureFileDialog(QWidget* parent, const QString& proposedName, const QStringList& filters)
    : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    setNameFilters(filters);
    setDefaultSuffix(QString());
    setSizeGripEnabled(true);

    const QFileInfo proposed(proposedName);
    setDirectory(proposed.absolutePath());
    selectFile(proposed.fileName());

    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setFixedSize(kPreviewWidth, kPreviewHeight);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    // This grid belongs to Qt's own widgets, hence the native dialog turned off above. The label
    // gets a new column at the right, from row 1 to the last: of 4 rows it spans 3.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(preview_, 1, grid->columnCount(), grid->rowCount() - 1, 1, Qt::AlignTop);

    connect(this, &QFileDialog::currentChanged, this, &PictureFileDialog::showPreview);
    // selectFile ran before the connection was made, so the proposed file's preview is drawn
    // directly.
    showPreview(proposed.absoluteFilePath());
}

void PictureFileDialog::showPreview(const QString& path)
{
    preview_->clear();
    QString sizeText;
    const QImage image = PreviewOf(path, QSize(kPreviewWidth, kPreviewHeight), sizeText);
    if (!image.isNull())
        preview_->setPixmap(QPixmap::fromImage(image));
    else
        preview_->setText(sizeText);
}

void PictureFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    const QString name = files.first();
    // A folder is entered, not confirmed: the dialog's own handling does that.
    if (QFileInfo(name).isDir()) {
        QFileDialog::accept();
        return;
    }
    // Without a handler the dialog closes; a handler that clears canClose keeps it open for
    // another choice.
    bool canClose = true;
    if (onConfirm)
        RunGuarded(this, [&] { onConfirm(name, canClose); });
    if (canClose)
        QFileDialog::accept();
}

bool TextureDialog::run(QWidget* parent)
{
    PictureFileDialog dialog(parent, fileName, filters);
    dialog.onConfirm = onConfirm;
    if (modalRunner)
        modalRunner(dialog);
    else
        dialog.exec();
    // Read from the dialog, not from exec(), so that a modalRunner's outcome counts the same way.
    return dialog.result() == QDialog::Accepted;
}

std::string TextureDialog::nativeFileName() const
{
    return QFile::encodeName(fileName).toStdString();
}

} // namespace gyrelle::app
