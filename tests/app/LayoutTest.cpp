#include "WindowFixture.h"

#include <QMouseEvent>
#include <QTest>

namespace gyrelle::app::testing {
namespace {

struct Component {
    const char* name;
    const char* className;
    QRect geometry; // for labels only the top-left corner counts: they are sized to their text
    const char* text;
    bool visible;
};

// The window as designed, in creation order.
const Component kComponents[] = {
    {"Ima_fish", "gyrelle::app::PictureArea", {512, 0, 512, 256}, "", true},
    {"Ima_cyl", "gyrelle::app::PictureArea", {0, 0, 512, 256}, "", true},
    {"Ima_ref", "gyrelle::app::PictureArea", {512, 0, 512, 256}, "", true},
    {"Label1", "gyrelle::app::TextLabel", {8, 72, 0, 0}, "latitude", true},
    {"Label2", "gyrelle::app::TextLabel", {8, 96, 0, 0}, "longitude", true},
    {"Label3", "gyrelle::app::TextLabel", {8, 120, 0, 0}, "scroll", true},
    {"Ima_zoom", "gyrelle::app::PictureArea", {0, 0, 512, 256}, "", false},
    {"Label4", "gyrelle::app::TextLabel", {736, 16, 0, 0}, "10", false},
    {"Label5", "gyrelle::app::TextLabel", {688, 16, 0, 0}, "distance", false},
    {"Button1", "QPushButton", {520, 216, 65, 33}, "Project", true},
    {"Button2", "QPushButton", {8, 216, 65, 33}, "Texture", true},
    {"Edit1", "QLineEdit", {328, 32, 81, 21}, "M31", true},
    {"Edit2", "QLineEdit", {328, 8, 81, 21}, "Tarentula", true},
    {"BegX", "QLineEdit", {56, 72, 41, 21}, "27,1", true},
    {"EndX", "QLineEdit", {56, 96, 41, 21}, "122,9", true},
    {"Edit3", "QLineEdit", {56, 120, 41, 21}, "347,1", true},
    {"Edit4", "QLineEdit", {416, 8, 41, 21}, "2964", true},
    {"Edit5", "QLineEdit", {464, 8, 41, 21}, "1384", true},
    {"Edit6", "QLineEdit", {416, 32, 41, 21}, "669", true},
    {"Edit7", "QLineEdit", {464, 32, 41, 21}, "1269", true},
    {"Edit8", "QLineEdit", {520, 8, 41, 21}, "1085", true},
    {"Edit9", "QLineEdit", {568, 8, 41, 21}, "1810", true},
    {"Edit10", "QLineEdit", {520, 32, 41, 21}, "1926", true},
    {"Edit11", "QLineEdit", {568, 32, 41, 21}, "554", true},
    {"Button3", "QPushButton", {616, 16, 65, 25}, "Compute", true},
};

QString TextOf(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    return {};
}

TEST_F(WindowTest, ComponentsHaveTheirDesignedNamesPlacesSizesTextsAndVisibility)
{
    writeStartFiles();
    TForm1& f = open();

    QList<QWidget*> created;
    for (QObject* child : f.children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            created << w;
    ASSERT_EQ(created.size(), qsizetype(std::size(kComponents)));

    for (const Component& c : kComponents) {
        SCOPED_TRACE(c.name);
        auto* w = f.findChild<QWidget*>(c.name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), c.className);
        EXPECT_EQ(TextOf(w), c.text);
        EXPECT_EQ(!w->isHidden(), c.visible);
        if (auto* label = qobject_cast<TextLabel*>(w)) {
            EXPECT_EQ(label->pos(), c.geometry.topLeft());
            EXPECT_EQ(label->size(), label->sizeHint());
            EXPECT_TRUE(label->autoFillBackground());
            EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::black));
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        } else {
            EXPECT_EQ(w->geometry(), c.geometry);
        }
    }

    // The members are those same components.
    const QList<QWidget*> members = {f.Ima_fish, f.Ima_cyl, f.Ima_ref, f.Label1, f.Label2, f.Label3, f.Ima_zoom,
                                     f.Label4, f.Label5, f.Button1, f.Button2, f.Edit1, f.Edit2, f.BegX, f.EndX,
                                     f.Edit3, f.Edit4, f.Edit5, f.Edit6, f.Edit7, f.Edit8, f.Edit9, f.Edit10,
                                     f.Edit11, f.Button3};
    for (qsizetype i = 0; i < members.size(); ++i)
        EXPECT_EQ(members[i]->objectName(), kComponents[i].name);

    EXPECT_TRUE(f.Ima_fish->stretched());
    EXPECT_TRUE(f.Ima_cyl->stretched());
    EXPECT_TRUE(f.Ima_ref->stretched());
    EXPECT_FALSE(f.Ima_zoom->stretched());
    EXPECT_EQ(f.font().pixelSize(), 11);
}

// "Compute" writes distances of any length into Label4; the label must grow with them.
TEST_F(WindowTest, LabelsFollowTheLengthOfTheirText)
{
    writeStartFiles();
    TForm1& f = open();
    const int before = f.Label4->width();
    f.Label4->setText("1234,56789");
    EXPECT_GT(f.Label4->width(), before);
    EXPECT_EQ(f.Label4->size(), f.Label4->sizeHint());
    EXPECT_EQ(f.Label4->pos(), QPoint(736, 16));
}

TEST_F(WindowTest, TabOrderRunsThroughButtonsAndEditBoxesAsDesigned)
{
    writeStartFiles();
    TForm1& f = open();
    const QList<QWidget*> expected = {f.Button1, f.Button2, f.Edit1, f.Edit2, f.BegX, f.EndX,
                                      f.Edit3, f.Edit4, f.Edit5, f.Edit6, f.Edit7, f.Edit8,
                                      f.Edit9, f.Edit10, f.Edit11, f.Button3};
    QList<QWidget*> order;
    QWidget* w = f.Button1;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order << w;
        w = w->nextInFocusChain();
    } while (w != f.Button1 && order.size() <= expected.size());
    EXPECT_EQ(order, expected);
}

// Picture areas and labels lie in creation order; edit boxes and buttons stay
// above them, also above those shown later.
TEST_F(WindowTest, StackingDecidesWhichComponentIsUnderThePointer)
{
    writeStartFiles();
    TForm1& f = open();

    EXPECT_EQ(f.childAt(600, 100), f.Ima_ref);
    EXPECT_EQ(f.childAt(20, 230), f.Button2);
    EXPECT_EQ(f.childAt(10, 75), f.Label1);
    EXPECT_EQ(f.childAt(690, 18), f.Ima_ref); // "distance" is hidden

    f.Ima_zoom->show();
    f.Label5->show();
    EXPECT_EQ(f.childAt(10, 75), f.Ima_zoom);
    EXPECT_EQ(f.childAt(60, 75), f.BegX);
    EXPECT_EQ(f.childAt(20, 230), f.Button2);
    EXPECT_EQ(f.childAt(690, 18), f.Label5);

    f.Ima_ref->hide();
    EXPECT_EQ(f.childAt(600, 100), f.Ima_fish);
    EXPECT_EQ(f.childAt(530, 230), f.Button1);
    EXPECT_EQ(f.childAt(620, 20), f.Button3);
}

class PressCounter : public QObject {
public:
    int presses = 0;
    int releases = 0;
    QPoint lastRelease;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            ++presses;
        if (e->type() == QEvent::MouseButtonRelease) {
            ++releases;
            lastRelease = static_cast<QMouseEvent*>(e)->position().toPoint();
        }
        return false;
    }
};

// A real press through the window system: an empty reference area still takes
// the presses over the output image; once hidden, the output image gets them,
// and the release follows it even when the pointer has left.
TEST_F(WindowTest, PressesGoToTheTopmostVisiblePictureArea)
{
    writeBitmap("example.bmp", 64, 32);
    TForm1& f = open(); // no reference image: Ima_ref stays empty
    ASSERT_EQ(boxes.size(), 1u);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));

    PressCounter onFish, onRef;
    f.Ima_fish->installEventFilter(&onFish);
    f.Ima_ref->installEventFilter(&onRef);

    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, QPoint(600, 100));
    EXPECT_EQ(onRef.presses, 1);
    EXPECT_EQ(onFish.presses, 0);

    f.Ima_ref->hide();
    QTest::mousePress(f.windowHandle(), Qt::LeftButton, {}, QPoint(600, 100));
    QTest::mouseRelease(f.windowHandle(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(onFish.presses, 1);
    EXPECT_EQ(onFish.releases, 1);
    EXPECT_EQ(onFish.lastRelease, QPoint(100 - 512, 50));
}

} // namespace
} // namespace gyrelle::app::testing
