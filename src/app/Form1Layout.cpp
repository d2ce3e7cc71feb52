// The window's components as designed: names, places, sizes, start texts.
#include "app/Form1.h"

namespace gyrelle::app {

// Must run before ConnectHandlers, which dereferences the buttons and Ima_fish. The window is
// passed as parent to each component, so Qt deletes them with it and the member pointers own
// nothing.
void TForm1::CreateComponents()
{
    auto area = [this](const char* name, int left, int top, bool visible, bool stretched) {
        auto* a = new PictureArea(this, stretched);
        a->setObjectName(QString::fromLatin1(name));
        // CropOrigin maps pointer positions on the assumption of this 512 x 256 display, so the
        // two must change together.
        a->setGeometry(left, top, 512, 256);
        a->setVisible(visible);
        return a;
    };
    auto label = [this](const char* name, int left, int top, const char* text, bool visible) {
        auto* l = new TextLabel(this, QString::fromUtf8(text));
        l->setObjectName(QString::fromLatin1(name));
        l->move(left, top);
        l->setVisible(visible);
        return l;
    };
    auto button = [this](const char* name, int left, int top, int width, int height, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, top, width, height);
        b->setAutoDefault(false);
        return b;
    };
    auto edit = [this](const char* name, int left, int top, int width, const char* text) {
        auto* e = new QLineEdit(QString::fromUtf8(text), this);
        e->setObjectName(QString::fromLatin1(name));
        // Rows of boxes start 24 pixels apart, so a height of 21 leaves a gap of 3 between them.
        e->setGeometry(left, top, width, 21);
        return e;
    };

    // Creation order is drawing order for picture areas and labels: later ones lie over earlier ones.
    Ima_fish = area("Ima_fish", 512, 0, true, true);
    Ima_cyl = area("Ima_cyl", 0, 0, true, true);
    // Shares Ima_fish's rectangle and lies above it, so the compare handlers switch pictures just
    // by showing or hiding it.
    Ima_ref = area("Ima_ref", 512, 0, true, true);
    Label1 = label("Label1", 8, 72, "latitude", true);
    Label2 = label("Label2", 8, 96, "longitude", true);
    Label3 = label("Label3", 8, 120, "scroll", true);
    // Not stretched, so the crop appears 1:1. Once shown it covers Ima_cyl and Label1 to Label3,
    // which were created earlier.
    Ima_zoom = area("Ima_zoom", 0, 0, false, false);
    Label4 = label("Label4", 736, 16, "10", false);
    Label5 = label("Label5", 688, 16, "distance", false);
    Button1 = button("Button1", 520, 216, 65, 33, "Project");
    Button2 = button("Button2", 8, 216, 65, 33, "Texture");
    // The upper row of boxes (top 8) belongs to the first object, the lower (top 32) to the
    // second, so Edit1 sits below Edit2.
    Edit1 = edit("Edit1", 328, 32, 81, "M31");
    Edit2 = edit("Edit2", 328, 8, 81, "Tarentula");
    BegX = edit("BegX", 56, 72, 41, "27,1");
    EndX = edit("EndX", 56, 96, 41, "122,9");
    Edit3 = edit("Edit3", 56, 120, 41, "347,1");
    Edit4 = edit("Edit4", 416, 8, 41, "2964");
    Edit5 = edit("Edit5", 464, 8, 41, "1384");
    Edit6 = edit("Edit6", 416, 32, 41, "669");
    Edit7 = edit("Edit7", 464, 32, 41, "1269");
    Edit8 = edit("Edit8", 520, 8, 41, "1085");
    Edit9 = edit("Edit9", 568, 8, 41, "1810");
    Edit10 = edit("Edit10", 520, 32, 41, "1926");
    Edit11 = edit("Edit11", 568, 32, 41, "554");
    Button3 = button("Button3", 616, 16, 65, 25, "Compute");

    // Edit boxes and buttons are windows of their own on the desktop the
    // program was designed for: they stay above every picture area and label,
    // also above those shown later.
    const QList<QWidget*> tabOrder = {Button1, Button2, Edit1, Edit2, BegX, EndX, Edit3, Edit4,
                                      Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Button3};
    // Showing a child later does not restack it, so raising once here is enough.
    for (QWidget* w : tabOrder)
        w->raise();
    // Each call links one neighbouring pair, front to back: 16 widgets take 15 calls.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

} // namespace gyrelle::app
