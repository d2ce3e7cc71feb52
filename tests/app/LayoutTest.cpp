/*
 * Compares the main window's child widgets with a table of expected names, classes, places, texts,
 * visibility and tool tips, then checks label sizing, tab order, stacking and where mouse presses
 * go. The table is read in two ways: by object name to find each child, and by index to tie the
 * window's member pointers to the same widgets. Each test writes its picture files before it calls
 * open(), because the window loads them as it starts. Coordinates are relative to the window,
 * whose left and right halves meet at x = 512.
 */
#include "WindowFixture.h"

#include <QMouseEvent>
#include <QTest>

namespace gyrelle::app::testing {
namespace {

struct Component {
    const char* name;
    // Compared with the meta-object's name, so it is namespace-qualified and must be the exact
    // class: a subclass with its own meta-object would not match.
    const char* className;
    QRect geometry; // for labels only the top-left corner counts: they are sized to their text
    const char* text;
    bool visible;
    // A row that leaves this out demands an empty tool tip; it does not skip the check.
    const char* toolTip = ""; // what a number box holds, for a user who cannot tell them apart
};

// The left half says that its menu is there.
const char* const kLeftHalfHint = "Right-click for more: open a PNG, TIFF or JPEG, project with a filter or size, "
                                  "precise angles, pick positions. Drop a file here to open it as the texture.";

// The window as designed, in creation order.
const Component kComponents[] = {
    {"outputPicture", "gyrelle::app::PictureArea", {512, 0, 512, 256}, "", true},
    {"texturePicture", "gyrelle::app::PictureArea", {0, 0, 512, 256}, "", true, kLeftHalfHint},
    {"referencePicture", "gyrelle::app::PictureArea", {512, 0, 512, 256}, "", true},
    {"latitudeLabel", "gyrelle::app::TextLabel", {8, 72, 0, 0}, "latitude", true},
    {"longitudeLabel", "gyrelle::app::TextLabel", {8, 96, 0, 0}, "longitude", true},
    {"scrollLabel", "gyrelle::app::TextLabel", {8, 120, 0, 0}, "scroll", true},
    {"zoomPicture", "gyrelle::app::PictureArea", {0, 0, 512, 256}, "", false, kLeftHalfHint},
    {"distanceLabel", "gyrelle::app::TextLabel", {736, 16, 0, 0}, "10", false},
    {"distanceTitle", "gyrelle::app::TextLabel", {688, 16, 0, 0}, "distance", false},
    {"projectButton", "QPushButton", {520, 216, 65, 33}, "Project", true},
    {"textureButton", "QPushButton", {8, 216, 65, 33}, "Texture", true},
    {"object2Name", "QLineEdit", {328, 32, 81, 21}, "M31", true},
    {"object1Name", "QLineEdit", {328, 8, 81, 21}, "Tarentula", true},
    {"latitudeBox", "QLineEdit", {56, 72, 41, 21}, "27,1", true,
     "latitude of the rotation, degrees"},
    {"longitudeBox", "QLineEdit", {56, 96, 41, 21}, "122,9", true,
     "longitude of the rotation, degrees"},
    {"scrollBox", "QLineEdit", {56, 120, 41, 21}, "347,1", true,
     "scroll of the rotation, degrees"},
    {"textureObject1X", "QLineEdit", {416, 8, 41, 21}, "2964", true,
     "first object, column in the texture"},
    {"textureObject1Y", "QLineEdit", {464, 8, 41, 21}, "1384", true,
     "first object, row in the texture"},
    {"textureObject2X", "QLineEdit", {416, 32, 41, 21}, "669", true,
     "second object, column in the texture"},
    {"textureObject2Y", "QLineEdit", {464, 32, 41, 21}, "1269", true,
     "second object, row in the texture"},
    {"referenceObject1X", "QLineEdit", {520, 8, 41, 21}, "1085", true,
     "first object, column in the reference image"},
    {"referenceObject1Y", "QLineEdit", {568, 8, 41, 21}, "1810", true,
     "first object, row in the reference image"},
    {"referenceObject2X", "QLineEdit", {520, 32, 41, 21}, "1926", true,
     "second object, column in the reference image"},
    {"referenceObject2Y", "QLineEdit", {568, 32, 41, 21}, "554", true,
     "second object, row in the reference image"},
    {"computeButton", "QPushButton", {616, 16, 65, 25}, "Compute", true},
};

// Edit boxes, buttons and labels share no base class with a text() method, hence the casts. Other
// widgets give a null string, which compares equal to the "" in their table row.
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

TEST_F(WindowTest, ComponentsHaveTheirDesignedNamesPlacesSizesTextsVisibilityAndToolTips)
{
    writeStartFiles();
    MainWindow& f = open();

    QList<QWidget*> created;
    // children() also returns objects that are not widgets, and dialogs parented to the window.
    // Only embedded widgets are counted, so adding one without a table row fails the size check
    // below.
    for (QObject* child : f.children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            created << w;
    ASSERT_EQ(created.size(), qsizetype(std::size(kComponents)));

    for (const Component& c : kComponents) {
        SCOPED_TRACE(c.name);
        // The search stays among direct children, so a widget of the same name nested deeper
        // cannot stand in for a missing one.
        auto* w = f.findChild<QWidget*>(c.name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), c.className);
        EXPECT_EQ(TextOf(w), c.text);
        // isHidden() reports the widget's own state. isVisible() would also depend on the window
        // being on screen.
        EXPECT_EQ(!w->isHidden(), c.visible);
        EXPECT_EQ(w->toolTip(), c.toolTip);
        if (auto* label = qobject_cast<TextLabel*>(w)) {
            EXPECT_EQ(label->pos(), c.geometry.topLeft());
            // The label rows have 0 by 0 in the table because the real size depends on the font;
            // the size hint is the reference instead.
            EXPECT_EQ(label->size(), label->sizeHint());
            // Without this flag a child widget does not paint its palette's Window colour, so the
            // black below would have no effect.
            EXPECT_TRUE(label->autoFillBackground());
            EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::black));
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        } else {
            EXPECT_EQ(w->geometry(), c.geometry);
        }
    }

    // The members are those same components.
    const QList<QWidget*> members = {f.outputPicture, f.texturePicture, f.referencePicture,
                                     f.latitudeLabel, f.longitudeLabel, f.scrollLabel,
                                     f.zoomPicture, f.distanceLabel, f.distanceTitle,
                                     f.projectButton, f.textureButton, f.object2Name, f.object1Name,
                                     f.latitudeBox, f.longitudeBox, f.scrollBox, f.textureObject1X,
                                     f.textureObject1Y, f.textureObject2X, f.textureObject2Y,
                                     f.referenceObject1X, f.referenceObject1Y, f.referenceObject2X,
                                     f.referenceObject2Y, f.computeButton};
    // The table is read with the member list's index, so both must keep the same order and the
    // list may not have more entries than the table.
    for (qsizetype i = 0; i < members.size(); ++i)
        EXPECT_EQ(members[i]->objectName(), kComponents[i].name);

    EXPECT_TRUE(f.outputPicture->stretched());
    EXPECT_TRUE(f.texturePicture->stretched());
    EXPECT_TRUE(f.referencePicture->stretched());
    EXPECT_FALSE(f.zoomPicture->stretched());
    // A size in pixels, unlike one in points, does not change with the screen's resolution, which
    // the fixed layout relies on.
    EXPECT_EQ(f.font().pixelSize(), 11);
}

// "Compute" writes distances of any length into distanceLabel; the label must grow with them.
TEST_F(WindowTest, LabelsFollowTheLengthOfTheirText)
{
    writeStartFiles();
    MainWindow& f = open();
    // The label starts as "10" and is hidden. The new text has ten characters, and its width is
    // read with no event loop in between, so the resize has to happen within setText() even while
    // hidden.
    const int before = f.distanceLabel->width();
    f.distanceLabel->setText("1234,56789");
    EXPECT_GT(f.distanceLabel->width(), before);
    EXPECT_EQ(f.distanceLabel->size(), f.distanceLabel->sizeHint());
    // Growth goes to the right and down; the top-left corner stays at its designed place.
    EXPECT_EQ(f.distanceLabel->pos(), QPoint(736, 16));
}

TEST_F(WindowTest, TabOrderRunsThroughButtonsAndEditBoxesAsDesigned)
{
    writeStartFiles();
    MainWindow& f = open();
    const QList<QWidget*> expected = {f.projectButton, f.textureButton, f.object2Name,
                                      f.object1Name, f.latitudeBox, f.longitudeBox, f.scrollBox,
                                      f.textureObject1X, f.textureObject1Y, f.textureObject2X,
                                      f.textureObject2Y, f.referenceObject1X, f.referenceObject1Y,
                                      f.referenceObject2X, f.referenceObject2Y, f.computeButton};
    QList<QWidget*> order;
    QWidget* w = f.projectButton;
    // The focus chain is a ring, so the walk ends on returning to projectButton. The size limit
    // ends it too if the ring never comes back: with 16 expected entries it stops at the 17th,
    // which already makes the comparison fail.
    do {
        // The chain also holds labels, picture areas and the window itself; only widgets that
        // accept focus by Tab belong to the order.
        if (w->focusPolicy() & Qt::TabFocus)
            order << w;
        w = w->nextInFocusChain();
    } while (w != f.projectButton && order.size() <= expected.size());
    EXPECT_EQ(order, expected);
}

// Picture areas and labels lie in creation order; edit boxes and buttons stay
// above them, also above those shown later.
TEST_F(WindowTest, StackingDecidesWhichComponentIsUnderThePointer)
{
    writeStartFiles();
    MainWindow& f = open();

    // outputPicture and referencePicture have the same rectangle, so only the stacking decides
    // here: the one created later is on top.
    EXPECT_EQ(f.childAt(600, 100), f.referencePicture);
    EXPECT_EQ(f.childAt(20, 230), f.textureButton);
    EXPECT_EQ(f.childAt(10, 75), f.latitudeLabel);
    EXPECT_EQ(f.childAt(690, 18), f.referencePicture); // "distance" is hidden

    f.zoomPicture->show();
    f.distanceTitle->show();
    // zoomPicture covers the whole left half and was created after latitudeLabel, so it now hides
    // the label. At (60, 75) the pointer is inside latitudeBox, which starts at x = 56 and must
    // stay above it.
    EXPECT_EQ(f.childAt(10, 75), f.zoomPicture);
    EXPECT_EQ(f.childAt(60, 75), f.latitudeBox);
    EXPECT_EQ(f.childAt(20, 230), f.textureButton);
    EXPECT_EQ(f.childAt(690, 18), f.distanceTitle);

    f.referencePicture->hide();
    // childAt() passes over hidden children, so the output image beneath is found, while the
    // buttons on the right half stay reachable.
    EXPECT_EQ(f.childAt(600, 100), f.outputPicture);
    EXPECT_EQ(f.childAt(530, 230), f.projectButton);
    EXPECT_EQ(f.childAt(620, 20), f.computeButton);
}

// Counts the mouse presses and releases that reach a watched widget and passes them on unchanged.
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
            // position() is relative to the watched widget, not to the window.
            lastRelease = static_cast<QMouseEvent*>(e)->position().toPoint();
        }
        // Returning true would swallow the event and keep the picture area from handling it.
        return false;
    }
};

// A real press through the window system: an empty reference area still takes
// the presses over the output image; once hidden, the output image gets them,
// and the release follows it even when the pointer has left.
TEST_F(WindowTest, PressesGoToTheTopmostVisiblePictureArea)
{
    writeBitmap("example.bmp", 64, 32);
    MainWindow& f = open(); // no reference image: referencePicture stays empty
    // The one box is for the missing reference image.
    ASSERT_EQ(boxes.size(), 1u);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));

    PressCounter onFish, onRef;
    f.outputPicture->installEventFilter(&onFish);
    f.referencePicture->installEventFilter(&onRef);

    // The event is sent to the native window, so Qt itself picks the widget under the pointer.
    // Given a widget, QTest would deliver straight to it and bypass the stacking.
    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, QPoint(600, 100));
    EXPECT_EQ(onRef.presses, 1);
    EXPECT_EQ(onFish.presses, 0);

    f.referencePicture->hide();
    QTest::mousePress(f.windowHandle(), Qt::LeftButton, {}, QPoint(600, 100));
    // The press made outputPicture the mouse grabber, so it receives this release too, though the
    // pointer is now over the left half.
    QTest::mouseRelease(f.windowHandle(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(onFish.presses, 1);
    EXPECT_EQ(onFish.releases, 1);
    // outputPicture starts at x = 512, so window x = 100 becomes -412 in its own coordinates.
    EXPECT_EQ(onFish.lastRelease, QPoint(100 - 512, 50));
}

} // namespace
} // namespace gyrelle::app::testing
