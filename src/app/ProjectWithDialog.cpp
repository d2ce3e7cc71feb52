#include "app/ProjectWithDialog.h"

#include <QCheckBox>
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
    bool healpix = false; // a HEALPix map, not a picture, in a file of that extension
};
constexpr Kind kKinds[] = {
    {"the texture's own", ""}, {"BMP", "bmp"}, {"PNG", "png"}, {"TIFF", "tif"}, {"JPEG", "jpg"},
    {"HEALPix map (FITS)", "fits", true},
};
constexpr int kHealpixRole = Qt::UserRole + 1;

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
    for (const Kind& k : kKinds) {
        kindBox->addItem(QString::fromLatin1(k.label), QString::fromLatin1(k.extension));
        kindBox->setItemData(kindBox->count() - 1, k.healpix, kHealpixRole);
    }
    kindBox->setCurrentIndex(0);
    for (int i = 0; i < kindBox->count(); ++i)
        if (kindBox->itemData(i).toString() == choices.extension
            && kindBox->itemData(i, kHealpixRole).toBool() == choices.healpix) {
            kindBox->setCurrentIndex(i);
            break;
        }

    compressionBox = new QLineEdit(choices.compression, this);
    compressionBox->setPlaceholderText(QStringLiteral("the kind's default"));
    compressionBox->setToolTip(QStringLiteral("PNG: a level 0 \u2026 9; JPEG: a quality 1 \u2026 100; TIFF: none, "
                                              "lzw, packbits, deflate[:0 \u2026 12], zstd[:1 \u2026 19], jpeg[:1 \u2026 100]"));

    nsideBox = new QSpinBox(this);
    nsideBox->setRange(1, 1 << 29);
    nsideBox->setValue(int(choices.healpixNside));
    nsideBox->setToolTip(QStringLiteral("a HEALPix map's Nside: 12 Nside\u00b2 pixels, each the mean of the sky "
                                        "over its area"));
    nestedBox = new QCheckBox(QStringLiteral("NESTED order (Nside a power of two)"), this);
    nestedBox->setChecked(choices.nested);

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
    form->addRow(QStringLiteral("HEALPix Nside"), nsideBox);
    form->addRow(QString(), nestedBox);
    form->addRow(QStringLiteral("Output name"), nameBox);
    form->addRow(buttons);

    proposeName();
    // The Nside is a HEALPix map's size, the width a picture's.
    auto showSize = [this] {
        const bool map = kindBox->currentData(kHealpixRole).toBool();
        nsideBox->setEnabled(map);
        nestedBox->setEnabled(map);
        widthBox->setEnabled(!map);
    };
    showSize();
    connect(kindBox, &QComboBox::currentIndexChanged, this, [this, showSize] {
        proposeName();
        showSize();
    });
}

void ProjectWithDialog::proposeName()
{
    // A name the user typed stays; one the dialog proposed follows the kind.
    if (!nameBox->text().isEmpty() && nameBox->text() != proposed_)
        return;
    proposed_ = QFile::decodeName(
        ProposedOutputName(textureFileName_, angles_, kindBox->currentData().toString()).c_str());
    nameBox->setText(proposed_);
}

ProjectChoices ProjectWithDialog::choices() const
{
    ProjectChoices c;
    c.filter = FilterNamed(filterBox->currentText().toStdString()).value_or(FilterKind::Nearest);
    c.width = widthBox->value();
    c.extension = kindBox->currentData().toString();
    c.compression = compressionBox->text();
    c.healpix = kindBox->currentData(kHealpixRole).toBool();
    c.healpixNside = nsideBox->value();
    c.nested = nestedBox->isChecked();
    return c;
}

QString ProjectWithDialog::outputName() const { return nameBox->text(); }

} // namespace gyrelle::app
