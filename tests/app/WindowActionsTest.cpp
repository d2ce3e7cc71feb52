// The actions beyond the 26 controls: the menu of the left half and its
// shortcuts, files dropped on either half, the texture shown again after a
// compare, the picture kinds of the file dialogs, and positions picked with
// the mouse.
#include "WindowFixture.h"

#include "app/PickDialog.h"
#include "app/ProjectWithDialog.h"
#include "app/PictureFiles.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "../imagefiles/RasterSamples.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <cstring>

namespace gyrelle::app::testing {
namespace {

class WindowActions : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        writeStartFiles();
        open();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // A right press on the window at `at`, delivered to the widget there as
    // the platform delivers it.
    void contextMenuAt(QPoint at)
    {
        QWidget* target = form->childAt(at);
        if (!target)
            target = form.get();
        QContextMenuEvent event(QContextMenuEvent::Mouse, target->mapFrom(form.get(), at),
                                form->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
    }

    // One file dropped at `at`.
    void drop(const QString& file, QPoint at)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(form.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(form.get(), &dropped);
        QCoreApplication::processEvents(); // the load is queued
    }
};

TEST_F(WindowActions, ARightPressOnTheLeftHalfOpensTheMenuAndOnTheRightHalfDoesNot)
{
    for (const QPoint at : {QPoint(200, 200), QPoint(5, 5), QPoint(511, 250)}) {
        contextMenuAt(at);
        EXPECT_TRUE(form->leftHalfMenu->isVisible()) << at.x() << ", " << at.y();
        form->leftHalfMenu->hide();
    }
    // Over the crop that covers the texture after a compare, too.
    form->zoomPicture->show();
    contextMenuAt(QPoint(100, 100));
    EXPECT_TRUE(form->leftHalfMenu->isVisible());
    form->leftHalfMenu->hide();

    const QStringList before = StateOf(*form);
    for (const QPoint at : {QPoint(512, 100), QPoint(900, 200)}) {
        contextMenuAt(at);
        EXPECT_FALSE(form->leftHalfMenu->isVisible()) << at.x();
    }
    EXPECT_EQ(StateOf(*form), before);
    EXPECT_FALSE(form->texturePicture->toolTip().isEmpty()) << "the left half says the menu is there";
}

// Every action is in the menu with its shortcut; no two share one, and none
// is a key the position and angle boxes use for editing.
TEST_F(WindowActions, ShortcutsAreDistinctAndLeaveTheEditKeysToTheBoxes)
{
    const QList<QAction*> actions = form->leftHalfMenu->actions();
    QList<QKeySequence> seen;
    int named = 0;
    for (const QAction* a : actions) {
        if (a->isSeparator())
            continue;
        ++named;
        ASSERT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
        EXPECT_FALSE(seen.contains(a->shortcut())) << a->text().toStdString();
        seen << a->shortcut();
        for (QKeySequence::StandardKey key :
             {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste,
              QKeySequence::SelectAll, QKeySequence::Deselect, QKeySequence::DeleteEndOfLine,
              QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::MoveToStartOfLine,
              QKeySequence::MoveToEndOfLine, QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
              QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine, QKeySequence::Backspace,
              QKeySequence::Delete, QKeySequence::DeleteCompleteLine})
            EXPECT_FALSE(QKeySequence::keyBindings(key).contains(a->shortcut())) << a->text().toStdString();
    }
    EXPECT_EQ(named, 7);

    // A shortcut works with the focus in a box, and the box keeps its text.
    form->latitudeBox->setFocus();
    const QString latitude = form->latitudeBox->text();
    form->zoomPicture->show();
    QTest::keyClick(form->latitudeBox, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(form->zoomPicture->isHidden());
    EXPECT_EQ(form->latitudeBox->text(), latitude);
}

TEST_F(WindowActions, ShowTheTextureAgainUncoversTheTextureAndTheAngleLabels)
{
    // After a projection (which uncovers the output), a compare press shows
    // the crop over the left half, for good.
    form->referencePicture->hide();
    QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, QPoint(700, 150));
    QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, QPoint(700, 150));
    ASSERT_TRUE(form->zoomPicture->isVisible());
    form->findChild<QAction*>("showTextureAction")->trigger();
    EXPECT_FALSE(form->zoomPicture->isVisible());
    EXPECT_TRUE(form->texturePicture->isVisible());
    EXPECT_TRUE(form->latitudeLabel->isVisible());
    // The next compare press shows the crop again.
    QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, QPoint(700, 150));
    QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, QPoint(700, 150));
    EXPECT_TRUE(form->zoomPicture->isVisible());
}

TEST_F(WindowActions, AFileDroppedOnTheLeftHalfIsTheTextureOnTheRightHalfTheReference)
{
    imagefiles::writeImageFile(QFile::encodeName(pathOf("deep.png")).toStdString(),
                               imagefiles::testing::PatternRaster(
                                   imagefiles::testing::FormOf(80, 40, imagefiles::ColourModel::Rgb, 16), 2));
    writeBitmap("other.bmp", 20, 10, rgb(1, 2, 3));

    drop(pathOf("deep.png"), QPoint(100, 100));
    EXPECT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    EXPECT_EQ(form->textureWidth, 80);
    EXPECT_EQ(form->texturePicture->picture().width(), 80);
    EXPECT_EQ(form->textureDialog.fileName, pathOf("deep.png"));
    EXPECT_EQ(form->referencePicture->picture().width(), 48) << "the reference stays";

    drop(pathOf("other.bmp"), QPoint(800, 100));
    EXPECT_EQ(form->referencePicture->picture().width(), 20);
    EXPECT_EQ(form->textureWidth, 80) << "the texture stays";

    // A file that cannot be read is told, and nothing changes.
    writeBytes("broken.png", "not a png");
    const QStringList before = StateOf(*form);
    drop(pathOf("broken.png"), QPoint(100, 100));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(StateOf(*form), before);
}

// A float TIFF shows at 8 bits (0 … 1 over the levels) and projects at its
// own depth.
TEST_F(WindowActions, AFloatTextureShowsAndProjectsAsFloat)
{
    using imagefiles::ColourModel;
    const imagefiles::RasterForm floats =
        imagefiles::testing::FormOf(64, 32, ColourModel::Rgb, 32, imagefiles::SampleKind::Float);
    imagefiles::Raster sky = imagefiles::Raster::uninitialised(floats);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t i = 0; i < 3 * 64; ++i) {
            const float v = i % 3 == 0 ? 2.0f : (i % 3 == 1 ? 0.5f : -1.0f);
            std::memcpy(sky.row(y) + 4 * i, &v, 4);
        }
    imagefiles::writeImageFile(QFile::encodeName(pathOf("float.tif")).toStdString(), sky);
    drop(pathOf("float.tif"), QPoint(100, 100));
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    EXPECT_EQ(form->textureWidth, 64);
    EXPECT_EQ(form->texturePicture->picture().bitmap().pixel(5, 5), rgb(255, 128, 0)) << "clipped to 0 … 1";

    form->latitudeBox->setText("0");
    form->longitudeBox->setText("0");
    form->scrollBox->setText("0");
    form->projectButton->click();
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    const imagefiles::Raster out = imagefiles::readImage(QFile::encodeName(pathOf("float-0-0-0.tif")).toStdString());
    EXPECT_EQ(out.layout().kind, imagefiles::SampleKind::Float);
}

TEST_F(WindowActions, DragsOfSeveralFilesOrOfNoFileAreRefused)
{
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(pathOf("a.bmp")), QUrl::fromLocalFile(pathOf("b.bmp"))});
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/sky.png"))});
    QMimeData text;
    text.setText(QStringLiteral("sky.bmp"));
    for (QMimeData* data : {&two, &web, &text}) {
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(form.get(), &enter);
        EXPECT_FALSE(enter.isAccepted());
    }
}

TEST_F(WindowActions, TheFileDialogsOfferBitmapsFirstThenThePicturesReadAtTheirDepth)
{
    const QStringList filters = PictureNameFilters();
    ASSERT_EQ(filters.size(), 7);
    EXPECT_EQ(filters.first(), QStringLiteral("Bitmaps (*.bmp)"));
    for (const char* extension : {"*.png", "*.tif", "*.tiff", "*.jpg", "*.jpeg", "*.exr", "*.fits", "*.fit", "*.fts"})
        EXPECT_TRUE(filters.join(' ').contains(QLatin1String(extension))) << extension;
    bool ran = false;
    form->referenceDialog.modalRunner = [&](PictureFileDialog& d) {
        ran = true;
        EXPECT_EQ(d.nameFilters(), filters);
        EXPECT_EQ(d.selectedFiles(), QStringList{pathOf("reference.bmp")});
        d.reject();
    };
    form->findChild<QAction*>("replaceReferenceAction")->trigger();
    EXPECT_TRUE(ran);
}

// "Project with…" opens on the choices of its last run, for as long as the
// program runs; the name is proposed anew for the angles of the moment.
TEST_F(WindowActions, ProjectWithKeepsItsChoicesBetweenRuns)
{
    form->latitudeBox->setText("10");
    form->longitudeBox->setText("20");
    form->scrollBox->setText("30");
    form->projectWithRunner = [&](ProjectWithDialog& d) {
        EXPECT_EQ(d.filterBox->currentText(), "nearest") << "the first run offers what Project does";
        EXPECT_EQ(d.widthBox->value(), 0);
        EXPECT_EQ(d.nameBox->text(), "example-10-20-30.bmp");
        d.filterBox->setCurrentText("bicubic");
        d.widthBox->setValue(32);
        d.kindBox->setCurrentIndex(d.kindBox->findData(QStringLiteral("png")));
        d.accept();
    };
    form->findChild<QAction*>("projectWithAction")->trigger();
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    EXPECT_TRUE(QFile::exists(pathOf("example-10-20-30.png")));
    EXPECT_EQ(form->outputPicture->picture().width(), 32) << "the right half shows the output";

    form->scrollBox->setText("31");
    bool ran = false;
    form->projectWithRunner = [&](ProjectWithDialog& d) {
        ran = true;
        EXPECT_EQ(d.filterBox->currentText(), "bicubic");
        EXPECT_EQ(d.widthBox->value(), 32);
        EXPECT_EQ(d.kindBox->currentData().toString(), "png");
        EXPECT_EQ(d.nameBox->text(), "example-10-20-31.png");
        d.reject();
    };
    form->findChild<QAction*>("projectWithAction")->trigger();
    EXPECT_TRUE(ran);
}

// Frames in place of the angle boxes: the name follows them, the output is
// the turn between them (the boxes' texts left alone), and a bitmap, which
// names no frame, needs "From frame".
TEST_F(WindowActions, ProjectWithTurnsBetweenNamedFrames)
{
    form->latitudeBox->setText("10");
    form->projectWithRunner = [&](ProjectWithDialog& d) {
        EXPECT_EQ(d.toFrameBox->currentIndex(), 0) << "the angle boxes, as Project";
        d.toFrameBox->setCurrentIndex(d.toFrameBox->findData(QStringLiteral("equatorial")));
        EXPECT_EQ(d.nameBox->text().left(8), "example-") << "no frame for the texture yet: the boxes' name";
        d.fromFrameBox->setCurrentIndex(d.fromFrameBox->findData(QStringLiteral("galactic")));
        EXPECT_EQ(d.nameBox->text(), "example-galactic-equatorial.bmp");
        d.filterBox->setCurrentText("bilinear");
        d.accept();
    };
    form->findChild<QAction*>("projectWithAction")->trigger();
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    EXPECT_TRUE(QFile::exists(pathOf("example-galactic-equatorial.bmp")));
    EXPECT_EQ(form->latitudeBox->text(), "10");
    EXPECT_EQ(form->projectChoices.fromFrame, SkyFrame::Galactic);
    EXPECT_EQ(form->projectChoices.toFrame, SkyFrame::Equatorial);
}

// A large picture is not decoded for its preview: its size is shown instead.
TEST_F(WindowActions, PreviewsDecodeSmallPicturesAndSizeLargeOnes)
{
    writeBitmap("small.bmp", 64, 32);
    writeBitmap("large.bmp", 4096, 2048);
    QString size;
    EXPECT_FALSE(PreviewOf(pathOf("small.bmp"), QSize(192, 96), size).isNull());
    EXPECT_TRUE(size.isEmpty());
    EXPECT_TRUE(PreviewOf(pathOf("large.bmp"), QSize(192, 96), size).isNull());
    EXPECT_EQ(size, QStringLiteral("4096 \u00d7 2048"));
    EXPECT_TRUE(PreviewOf(pathOf("missing.bmp"), QSize(192, 96), size).isNull());
}

// A star drawn as a Gaussian at a known fractional place.
gyrelle::Bitmap StarField(int32_t width, int32_t height, double cx, double cy)
{
    gyrelle::Bitmap b = gyrelle::Bitmap::filled(width, height, 24, rgb(10, 10, 10));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const auto v = uint8_t(10 + std::lround(240 * std::exp(-(dx * dx + dy * dy) / (2 * 1.2 * 1.2))));
            b.setPixel(x, y, rgb(v, v, v));
        }
    return b;
}

TEST_F(WindowActions, APickIsRefinedToTheStarAndWrittenAsItsPixel)
{
    const double cx = 40.3, cy = 21.7; // texture
    const double rx = 12.6, ry = 9.2;  // reference
    gyrelle::Picture texture, reference;
    texture.setBitmap(StarField(64, 32, cx, cy));
    reference.setBitmap(StarField(48, 24, rx, ry));
    form->texturePicture->setPicture(texture);
    form->referencePicture->setPicture(reference);

    bool ran = false;
    form->pickRunner = [&](PickDialog& d) {
        ran = true;
        d.pick(PickSide::Texture, pixelCentre(38, 23)); // a click 2 px off the star
        d.pick(PickSide::Reference, pixelCentre(14, 8));
        ASSERT_TRUE(d.picked()[0] && d.picked()[1]);
        EXPECT_NEAR(double(d.picked()[0]->x), cx, 0.05);
        EXPECT_NEAR(double(d.picked()[0]->y), cy, 0.05);
        EXPECT_NEAR(double(d.picked()[1]->x), rx, 0.05);
        EXPECT_NEAR(double(d.picked()[1]->y), ry, 0.05);
        d.accept();
    };
    form->findChild<QAction*>("pickObject2Action")->trigger();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    EXPECT_EQ(form->textureObject2X->text(), "40");
    EXPECT_EQ(form->textureObject2Y->text(), "21");
    EXPECT_EQ(form->referenceObject2X->text(), "12");
    EXPECT_EQ(form->referenceObject2Y->text(), "9");
    EXPECT_EQ(form->textureObject1X->text(), "2964") << "object 1 untouched";

    // The fraction stands for the boxes while they hold what the pick wrote.
    const auto kept = form->pickedPositions.point(2, PickSide::Texture, "40", "21");
    ASSERT_TRUE(kept);
    EXPECT_NEAR(double(kept->x), cx, 0.05);
    EXPECT_FALSE(form->pickedPositions.point(2, PickSide::Texture, "41", "21"));

    // The next pick opens on the refined point.
    form->pickRunner = [&](PickDialog& d) {
        EXPECT_FALSE(d.picked()[0]);
        d.reject();
    };
    form->findChild<QAction*>("pickObject2Action")->trigger();
    EXPECT_EQ(form->textureObject2X->text(), "40") << "cancel changes nothing";
}

// A click beside any light keeps the pixel clicked and says why.
TEST_F(WindowActions, APickOnDarkSkyKeepsThePixelClicked)
{
    gyrelle::Picture dark;
    dark.setBitmap(gyrelle::Bitmap::filled(64, 32, 24, kBlack));
    form->texturePicture->setPicture(dark);
    form->pickRunner = [&](PickDialog& d) {
        d.pick(PickSide::Texture, pixelCentre(5, 6));
        ASSERT_TRUE(d.picked()[0]);
        EXPECT_EQ(double(d.picked()[0]->x), 5.5);
        EXPECT_FALSE(d.status->text().isEmpty());
        d.accept();
    };
    form->findChild<QAction*>("pickObject1Action")->trigger();
    EXPECT_EQ(form->textureObject1X->text(), "5");
    EXPECT_EQ(form->textureObject1Y->text(), "6");
}

} // namespace
} // namespace gyrelle::app::testing
