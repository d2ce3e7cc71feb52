#include "app/ProjectWithDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

namespace gyrelle::app {

namespace {
// The kinds an output can be written in: label, extension ("" = the texture's).
struct Kind {
    const char* label;
    const char* extension;
};
constexpr Kind kKinds[] = {
    {"the texture's own", ""}, {"BMP", "bmp"}, {"PNG", "png"}, {"TIFF", "tif"}, {"JPEG", "jpg"}, {"OpenEXR", "exr"},
    {"FITS", "fits"},
};

// A frame box: the text for none, then every frame, each with its name as data.
QComboBox* frameBox(QWidget* parent, const char* none, std::optional<SkyFrame> chosen)
{
    auto* box = new QComboBox(parent);
    box->addItem(QString::fromLatin1(none), QString());
    for (const SkyFrame frame : {SkyFrame::Equatorial, SkyFrame::Galactic, SkyFrame::Ecliptic,
                                 SkyFrame::Supergalactic})
        box->addItem(QString::fromLatin1(skyFrameName(frame)), QString::fromLatin1(skyFrameName(frame)));
    if (chosen)
        box->setCurrentIndex(std::max(0, box->findData(QString::fromLatin1(skyFrameName(*chosen)))));
    return box;
}

std::optional<SkyFrame> frameIn(const QComboBox* box)
{
    return skyFrameNamed(box->currentData().toString().toStdString());
}

// A width far above any sky's; the size is checked against memory when run.
constexpr int kMaxWidth = 1 << 21;
} // namespace

ProjectWithDialog::ProjectWithDialog(QWidget* parent, std::string textureFileName, AngleTexts angles,
                                     const ProjectChoices& choices)
    : QDialog(parent), textureFileName_(std::move(textureFileName)), angles_(std::move(angles))
{
    setObjectName(QStringLiteral("projectWithDialog"));
    setWindowTitle(QStringLiteral("Project with"));

    filterBox = new QComboBox(this);
    for (std::string_view name : FilterNames())
        filterBox->addItem(QString::fromLatin1(name.data(), qsizetype(name.size())));
    filterBox->setCurrentText(QString::fromLatin1(FilterName(choices.filter).data(),
                                                  qsizetype(FilterName(choices.filter).size())));

    widthBox = new QSpinBox(this);
    widthBox->setRange(0, kMaxWidth);
    widthBox->setSpecialValueText(QStringLiteral("the texture's"));
    widthBox->setSuffix(QStringLiteral(" px"));
    widthBox->setValue(choices.width);
    widthBox->setToolTip(QStringLiteral("the output's width; its height is half of it"));

    kindBox = new QComboBox(this);
    for (const Kind& k : kKinds)
        kindBox->addItem(QString::fromLatin1(k.label), QString::fromLatin1(k.extension));
    kindBox->setCurrentIndex(std::max(0, kindBox->findData(choices.extension)));

    compressionBox = new QLineEdit(choices.compression, this);
    compressionBox->setPlaceholderText(QStringLiteral("the kind's default"));
    compressionBox->setToolTip(QStringLiteral("PNG: a level 0 \u2026 9; JPEG: a quality 1 \u2026 100; TIFF: none, "
                                              "lzw, packbits, deflate[:0 \u2026 12], zstd[:1 \u2026 19], jpeg[:1 \u2026 100]; "
                                              "OpenEXR: none, rle, zips, zip, piz, pxr24, b44, b44a, dwaa, dwab"));

    toFrameBox = frameBox(this, "the angle boxes", choices.toFrame);
    toFrameBox->setToolTip(QStringLiteral("the frame the output is drawn in: the exact turn between the "
                                          "frames in place of the three angles"));
    fromFrameBox = frameBox(this, "the texture's", choices.fromFrame);
    fromFrameBox->setToolTip(QStringLiteral("the frame the texture is drawn in; a FITS file names its own"));

    nameBox = new QLineEdit(this);
    nameBox->setMinimumWidth(360);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Filter"), filterBox);
    form->addRow(QStringLiteral("Width"), widthBox);
    form->addRow(QStringLiteral("Kind"), kindBox);
    form->addRow(QStringLiteral("Compression"), compressionBox);
    form->addRow(QStringLiteral("From frame"), fromFrameBox);
    form->addRow(QStringLiteral("To frame"), toFrameBox);
    form->addRow(QStringLiteral("Output name"), nameBox);
    form->addRow(buttons);

    proposeName();
    connect(kindBox, &QComboBox::currentIndexChanged, this, [this] { proposeName(); });
    connect(fromFrameBox, &QComboBox::currentIndexChanged, this, [this] { proposeName(); });
    connect(toFrameBox, &QComboBox::currentIndexChanged, this, [this] { proposeName(); });
}

void ProjectWithDialog::proposeName()
{
    // A name the user typed stays; one the dialog proposed follows the kind.
    if (!nameBox->text().isEmpty() && nameBox->text() != proposed_)
        return;
    proposed_ = QFile::decodeName(ProposedOutputName(textureFileName_, angles_, choices()).c_str());
    nameBox->setText(proposed_);
}

ProjectChoices ProjectWithDialog::choices() const
{
    ProjectChoices c;
    c.filter = FilterNamed(filterBox->currentText().toStdString()).value_or(FilterKind::Nearest);
    c.width = widthBox->value();
    c.extension = kindBox->currentData().toString();
    c.compression = compressionBox->text();
    c.fromFrame = frameIn(fromFrameBox);
    c.toFrame = frameIn(toFrameBox);
    return c;
}

QString ProjectWithDialog::outputName() const { return nameBox->text(); }

} // namespace gyrelle::app
