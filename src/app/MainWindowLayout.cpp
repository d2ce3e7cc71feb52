// The window's controls as designed: names, places, sizes, start texts, tooltips.
#include "app/MainWindow.h"

namespace gyrelle::app {

// The four lambdas below each build one kind of control and hand it the window as parent, so the
// window owns it and the member pointers only refer to it. This has to run before createMenu and
// connectHandlers, which use those pointers without a check.
void MainWindow::createControls()
{
    // The size is the same for each area: one at left 0 covers x 0 to 511, one at left 512 covers
    // 512 to 1023, so the two halves meet without a gap.
    auto area = [this](const char* name, int left, int top, bool visible, bool stretched) {
        auto* a = new PictureArea(this, stretched);
        a->setObjectName(QString::fromLatin1(name));
        a->setGeometry(left, top, 512, 256);
        a->setVisible(visible);
        return a;
    };
    // Takes a place but no size, because a TextLabel sizes itself to its text.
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
    // With a height of 21 and rows 24 apart, stacked boxes keep 3 pixels between them: one at top
    // 72 ends before 93, the next starts at 96.
    auto edit = [this](const char* name, int left, int top, int width, const char* text) {
        auto* e = new QLineEdit(QString::fromUtf8(text), this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(left, top, width, 21);
        return e;
    };

    // Creation order is drawing order for picture areas and labels: later ones lie over earlier ones.
    outputPicture = area("outputPicture", 512, 0, true, true);
    texturePicture = area("texturePicture", 0, 0, true, true);
    // Same place as outputPicture but created later, and visible, so it covers the output until
    // something hides it, such as the release in showOutputCrop.
    referencePicture = area("referencePicture", 512, 0, true, true);
    latitudeLabel = label("latitudeLabel", 8, 72, "latitude", true);
    longitudeLabel = label("longitudeLabel", 8, 96, "longitude", true);
    scrollLabel = label("scrollLabel", 8, 120, "scroll", true);
    // Created after the texture and the angle labels, so it covers them once shown. It stays
    // hidden until the first press or release on the output fills it.
    zoomPicture = area("zoomPicture", 0, 0, false, false);
    // Hidden with its title until showDistance replaces this start text and shows both, so the 10
    // is not seen as a result.
    distanceLabel = label("distanceLabel", 736, 16, "10", false);
    distanceTitle = label("distanceTitle", 688, 16, "distance", false);
    projectButton = button("projectButton", 520, 216, 65, 33, "Project");
    textureButton = button("textureButton", 8, 216, 65, 33, "Texture");
    object2Name = edit("object2Name", 328, 32, 81, "M31");
    object1Name = edit("object1Name", 328, 8, 81, "Tarentula");
    latitudeBox = edit("latitudeBox", 56, 72, 41, "27,1");
    longitudeBox = edit("longitudeBox", 56, 96, 41, "122,9");
    scrollBox = edit("scrollBox", 56, 120, 41, "347,1");
    // One row per object, X before Y. The texture's boxes end at 464 + 41 = 505, inside the left
    // half; the reference's start at 520, inside the right half.
    textureObject1X = edit("textureObject1X", 416, 8, 41, "2964");
    textureObject1Y = edit("textureObject1Y", 464, 8, 41, "1384");
    textureObject2X = edit("textureObject2X", 416, 32, 41, "669");
    textureObject2Y = edit("textureObject2Y", 464, 32, 41, "1269");
    referenceObject1X = edit("referenceObject1X", 520, 8, 41, "1085");
    referenceObject1Y = edit("referenceObject1Y", 568, 8, 41, "1810");
    referenceObject2X = edit("referenceObject2X", 520, 32, 41, "1926");
    referenceObject2Y = edit("referenceObject2Y", 568, 32, 41, "554");
    computeButton = button("computeButton", 616, 16, 65, 25, "Compute");

    // Eight position boxes in two rows look alike: each says what it holds.
    latitudeBox->setToolTip(QStringLiteral("latitude of the rotation, degrees"));
    longitudeBox->setToolTip(QStringLiteral("longitude of the rotation, degrees"));
    scrollBox->setToolTip(QStringLiteral("scroll of the rotation, degrees"));
    textureObject1X->setToolTip(QStringLiteral("first object, column in the texture"));
    textureObject1Y->setToolTip(QStringLiteral("first object, row in the texture"));
    textureObject2X->setToolTip(QStringLiteral("second object, column in the texture"));
    textureObject2Y->setToolTip(QStringLiteral("second object, row in the texture"));
    referenceObject1X->setToolTip(QStringLiteral("first object, column in the reference image"));
    referenceObject1Y->setToolTip(QStringLiteral("first object, row in the reference image"));
    referenceObject2X->setToolTip(QStringLiteral("second object, column in the reference image"));
    referenceObject2Y->setToolTip(QStringLiteral("second object, row in the reference image"));

    // Edit boxes and buttons stay above every picture area and label, also
    // above those shown later: the compare crop and the reference image must
    // never hide a control the user is about to type into or click.
    const QList<QWidget*> tabOrder = {projectButton,     textureButton,     object2Name,
                                      object1Name,       latitudeBox,       longitudeBox,
                                      scrollBox,         textureObject1X,   textureObject1Y,
                                      textureObject2X,   textureObject2Y,   referenceObject1X,
                                      referenceObject1Y, referenceObject2X, referenceObject2Y,
                                      computeButton};
    // One pass is enough: raise puts a widget on top of its siblings, and showing or hiding an
    // area later does not change that order.
    for (QWidget* w : tabOrder)
        w->raise();
    // Each call links one neighbouring pair, so the loop starts at 1 and must run in list order
    // for the links to form a single chain.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

} // namespace gyrelle::app
