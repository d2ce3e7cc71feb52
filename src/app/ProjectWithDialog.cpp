/*
 * Builds the form for a projection's options, fills it from earlier choices and reads it back as a
 * ProjectChoices. The constructor creates and fills all controls, proposes a name and sets which
 * boxes are enabled, and only then connects the change signals. From there, a new kind or frame
 * proposes the name again, and a new kind or form switches boxes on and off. choices() serves both
 * the caller and proposeName, so the proposal is built from the same values a run would get.
 * Values are not checked against each other here.
 */
#include "app/ProjectWithDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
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
// The first entry is the one selected when no other matches. Two entries share the extension
// "fits" and differ only in the flag, so an extension alone does not identify a kind.
constexpr Kind kKinds[] = {
    {"the texture's own", ""}, {"BMP", "bmp"}, {"PNG", "png"}, {"TIFF", "tif"}, {"JPEG", "jpg"}, {"OpenEXR", "exr"},
    {"FITS", "fits"},
    {"HEALPix map (FITS)", "fits", true},
};
// Qt::UserRole already holds the extension, being the default role of addItem's data and of
// currentData(), so the flag needs a role of its own.
constexpr int kHealpixRole = Qt::UserRole + 1;

// A frame box: the text for none, then every frame, each with its name as data.
QComboBox* frameBox(QWidget* parent, const char* none, std::optional<SkyFrame> chosen)
{
    auto* box = new QComboBox(parent);
    box->addItem(QString::fromLatin1(none), QString());
    for (const SkyFrame frame : {SkyFrame::Equatorial, SkyFrame::Galactic, SkyFrame::Ecliptic,
                                 SkyFrame::Supergalactic})
        box->addItem(QString::fromLatin1(skyFrameName(frame)), QString::fromLatin1(skyFrameName(frame)));
    // findData gives -1 for a name that is not in the list; max turns that into 0, the entry for
    // no frame, instead of an empty selection.
    if (chosen)
        box->setCurrentIndex(std::max(0, box->findData(QString::fromLatin1(skyFrameName(*chosen)))));
    return box;
}

std::optional<SkyFrame> frameIn(const QComboBox* box)
{
    // Reads the item's data, not its label, because the first entry's label is a description and
    // not a frame name.
    return skyFrameNamed(box->currentData().toString().toStdString());
}

// A width far above any sky's; the size is checked against memory when run.
constexpr int kMaxWidth = 1 << 21;

// The output forms: label and choice.
struct FormItem {
    const char* label;
    OutputFormChoice form;
};
// The choice itself is stored with each item as an int, so these rows can be reordered or
// relabelled without changing what is read back.
constexpr FormItem kForms[] = {
    {"equirectangular sky", OutputFormChoice::Equirect},
    {"cube map", OutputFormChoice::Cube},
    {"dome frame", OutputFormChoice::Dome},
};

// The range is set before the value because a spin box clamps to its current range: under Qt's
// default maximum of 99.99, a field of view of 180 would be cut short.
QDoubleSpinBox* degreesBox(QWidget* parent, double low, double high, double value)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(low, high);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral("\u00b0"));
    box->setValue(value);
    return box;
}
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
    // The names are string views, which need not end in a null character, so their length is
    // passed along.
    filterBox->setCurrentText(QString::fromLatin1(FilterName(choices.filter).data(),
                                                  qsizetype(FilterName(choices.filter).size())));

    widthBox = new QSpinBox(this);
    widthBox->setRange(0, kMaxWidth);
    // Qt shows this text in place of the number at the box's minimum, here 0, which is also the
    // value that stands for the texture's width.
    widthBox->setSpecialValueText(QStringLiteral("the texture's"));
    widthBox->setSuffix(QStringLiteral(" px"));
    widthBox->setValue(choices.width);
    widthBox->setToolTip(QStringLiteral("the output's width; its height is half of it"));

    kindBox = new QComboBox(this);
    for (const Kind& k : kKinds) {
        kindBox->addItem(QString::fromLatin1(k.label), QString::fromLatin1(k.extension));
        kindBox->setItemData(kindBox->count() - 1, k.healpix, kHealpixRole);
    }
    // Stays at the texture's own kind when the loop finds no match.
    kindBox->setCurrentIndex(0);
    // Both extension and flag must match. For "fits" with healpix set, the entry at index 6 fits
    // by extension only and is passed over, and index 7 is selected.
    for (int i = 0; i < kindBox->count(); ++i)
        if (kindBox->itemData(i).toString() == choices.extension
            && kindBox->itemData(i, kHealpixRole).toBool() == choices.healpix) {
            kindBox->setCurrentIndex(i);
            break;
        }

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

    nsideBox = new QSpinBox(this);
    // The upper end, 536870912, still fits the int a QSpinBox works with.
    nsideBox->setRange(1, 1 << 29);
    nsideBox->setValue(int(choices.healpixNside));
    nsideBox->setToolTip(QStringLiteral("a HEALPix map's Nside: 12 Nside\u00b2 pixels, each the mean of the sky "
                                        "over its area"));
    nestedBox = new QCheckBox(QStringLiteral("NESTED order (Nside a power of two)"), this);
    nestedBox->setChecked(choices.nested);

    nameBox = new QLineEdit(this);
    nameBox->setMinimumWidth(360);

    formBox = new QComboBox(this);
    for (const FormItem& f : kForms)
        formBox->addItem(QString::fromLatin1(f.label), int(f.form));
    // As with the frames, a form that is not listed selects the first entry and not none.
    formBox->setCurrentIndex(std::max(0, formBox->findData(int(choices.form))));
    cubeSizeBox = new QSpinBox(this);
    cubeSizeBox->setRange(0, kMaxWidth);
    cubeSizeBox->setSpecialValueText(QStringLiteral("the texture's width / 4"));
    cubeSizeBox->setSuffix(QStringLiteral(" px"));
    cubeSizeBox->setValue(choices.cubeSize);
    // These texts are read back as they stand and looked up by CubeLayoutNamed, so each entry has
    // to be a name it knows; ChosenForm throws for others. The same holds for the presets below.
    cubeLayoutBox = new QComboBox(this);
    for (const char* layout : {"separate", "6x1", "1x6", "3x2", "cross"})
        cubeLayoutBox->addItem(QString::fromLatin1(layout));
    // The box is not editable, so a text that matches no entry changes nothing and "separate"
    // stays selected.
    cubeLayoutBox->setCurrentText(choices.cubeLayout);
    cubeLayoutBox->setToolTip(QStringLiteral("separate: six files NAME-px \u2026 NAME-nz; or one image of the six faces"));
    cubePresetBox = new QComboBox(this);
    cubePresetBox->addItem(QStringLiteral("opengl"));
    cubePresetBox->addItem(QStringLiteral("lh"));
    cubePresetBox->setCurrentText(choices.cubePreset);
    cubePresetBox->setToolTip(QStringLiteral("opengl: OpenGL, Vulkan, KTX, right-handed, north +Z; "
                                             "lh: left-handed y-up engines (Unity, Direct3D), north +Y"));
    domeSizeBox = new QSpinBox(this);
    domeSizeBox->setRange(1, kMaxWidth);
    domeSizeBox->setSuffix(QStringLiteral(" px"));
    domeSizeBox->setValue(choices.domeSize);
    // The lowest value is just above 0, which ChosenForm refuses; 360 is the highest it accepts.
    fovBox = degreesBox(this, 0.01, 360, choices.fov);
    tiltBox = degreesBox(this, -180, 180, choices.tilt);
    azimuthBox = degreesBox(this, -360, 360, choices.azimuth);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Accepting only closes the dialog. The controls keep their contents, so choices() and
    // outputName() can be read afterwards.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Filter"), filterBox);
    form->addRow(QStringLiteral("Width"), widthBox);
    form->addRow(QStringLiteral("Kind"), kindBox);
    form->addRow(QStringLiteral("Compression"), compressionBox);
    form->addRow(QStringLiteral("From frame"), fromFrameBox);
    form->addRow(QStringLiteral("To frame"), toFrameBox);
    form->addRow(QStringLiteral("Form"), formBox);
    form->addRow(QStringLiteral("Cube face size"), cubeSizeBox);
    form->addRow(QStringLiteral("Cube layout"), cubeLayoutBox);
    form->addRow(QStringLiteral("Cube preset"), cubePresetBox);
    form->addRow(QStringLiteral("Dome size"), domeSizeBox);
    form->addRow(QStringLiteral("Field of view"), fovBox);
    form->addRow(QStringLiteral("Dome tilt"), tiltBox);
    form->addRow(QStringLiteral("Dome azimuth"), azimuthBox);
    form->addRow(QStringLiteral("HEALPix Nside"), nsideBox);
    form->addRow(QString(), nestedBox);
    form->addRow(QStringLiteral("Output name"), nameBox);
    form->addRow(buttons);

    // Has to come after all controls exist, since proposeName calls choices(), which reads nearly
    // all of them. The signals are connected later still, so filling the boxes above could not
    // start a handler while some pointers were null.
    proposeName();
    enableFormBoxes();
    connect(kindBox, &QComboBox::currentIndexChanged, this, [this] {
        proposeName();
        enableFormBoxes();
    });
    connect(fromFrameBox, &QComboBox::currentIndexChanged, this, [this] { proposeName(); });
    connect(toFrameBox, &QComboBox::currentIndexChanged, this, [this] { proposeName(); });
    // The form plays no part in the proposed name, so a change only updates which boxes are
    // enabled.
    connect(formBox, &QComboBox::currentIndexChanged, this, [this] { enableFormBoxes(); });
}

// Matches the enabled boxes to the chosen kind and form. Disabling keeps a box's value, so
// switching from cube to dome and back brings the earlier cube settings up again.
void ProjectWithDialog::enableFormBoxes()
{
    const auto form = OutputFormChoice(formBox->currentData().toInt());
    // The Nside is a HEALPix map's size, the width a picture's.
    const bool map = kindBox->currentData(kHealpixRole).toBool();
    nsideBox->setEnabled(map);
    nestedBox->setEnabled(map);
    // The width needs both conditions: a cube map or dome frame has a size box of its own, and a
    // HEALPix map is sized by its Nside.
    widthBox->setEnabled(!map && form == OutputFormChoice::Equirect);
    // The casts give the braced list a single element type, which the loop needs because the boxes
    // are of different classes.
    for (QWidget* box : {static_cast<QWidget*>(cubeSizeBox), static_cast<QWidget*>(cubeLayoutBox),
                         static_cast<QWidget*>(cubePresetBox)})
        box->setEnabled(form == OutputFormChoice::Cube);
    for (QWidget* box : {static_cast<QWidget*>(domeSizeBox), static_cast<QWidget*>(fovBox),
                         static_cast<QWidget*>(tiltBox), static_cast<QWidget*>(azimuthBox)})
        box->setEnabled(form == OutputFormChoice::Dome);
}

// Replaces the name only while it is empty or still equal to the last proposal. If the dialog
// proposed "sky.bmp", choosing PNG makes it "sky.png"; once the user has changed it to "mine.bmp",
// a new kind leaves it alone, extension included. Clearing the box lets the next change propose
// again.
void ProjectWithDialog::proposeName()
{
    // A name the user typed stays; one the dialog proposed follows the kind.
    if (!nameBox->text().isEmpty() && nameBox->text() != proposed_)
        return;
    // Kept for the comparison at the next call. The name is a byte string in the file system's
    // encoding, hence decodeName and not a plain conversion.
    proposed_ = QFile::decodeName(ProposedOutputName(textureFileName_, angles_, choices()).c_str());
    nameBox->setText(proposed_);
}

// Takes the contents of disabled boxes too, so a cube size can be present when the form is a dome;
// whoever uses the result has to go by form and healpix first.
ProjectChoices ProjectWithDialog::choices() const
{
    ProjectChoices c;
    // A text that names no filter falls back to nearest, the default of ProjectChoices.
    c.filter = FilterNamed(filterBox->currentText().toStdString()).value_or(FilterKind::Nearest);
    c.width = widthBox->value();
    c.extension = kindBox->currentData().toString();
    c.compression = compressionBox->text();
    c.fromFrame = frameIn(fromFrameBox);
    c.toFrame = frameIn(toFrameBox);
    c.form = OutputFormChoice(formBox->currentData().toInt());
    c.cubeSize = cubeSizeBox->value();
    c.cubeLayout = cubeLayoutBox->currentText();
    c.cubePreset = cubePresetBox->currentText();
    c.domeSize = domeSizeBox->value();
    c.fov = fovBox->value();
    c.tilt = tiltBox->value();
    c.azimuth = azimuthBox->value();
    // Read from the item's own role, because the extension "fits" is the same for a plain FITS
    // picture and a map.
    c.healpix = kindBox->currentData(kHealpixRole).toBool();
    c.healpixNside = nsideBox->value();
    c.nested = nestedBox->isChecked();
    return c;
}

// The text exactly as it stands in the box, which may be empty or lack an extension.
QString ProjectWithDialog::outputName() const { return nameBox->text(); }

} // namespace gyrelle::app
