// The compare view on the real window: presses and releases go through the
// window system, so the topmost area under the pointer takes them and the
// release follows the area that took the press.
#include "WindowFixture.h"

#include <QScreen>
#include <QTest>

namespace gyrelle::app::testing {
namespace {

// The window point above (X, Y) of the output image.
QPoint OnFish(int X, int Y)
{
    return QPoint(512 + X, Y);
}

class CompareViewTest : public WindowTest {
protected:
    // A picture whose every pixel tells its own position, so that a crop
    // compared with its source proves where it was taken from.
    void writePositions(const QString& name, int32_t width, int32_t height, uint8_t salt)
    {
        gyrelle::Bitmap b = gyrelle::Bitmap::filled(width, height, 24, kBlack);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                b.setPixel(x, y, rgb(uint8_t(x), uint8_t(y), uint8_t((((x >> 8) << 4) | (y >> 8)) ^ salt)));
        b.save(QFile::encodeName(pathOf(name)).toStdString());
    }

    // A 1024-wide texture and a 1536-wide reference, both twice as wide as high.
    MainWindow& openShown(bool withReference = true)
    {
        writePositions("example.bmp", 1024, 512, 0x00);
        if (withReference)
            writePositions("reference.bmp", 1536, 768, 0xA5);
        MainWindow& f = open();
        f.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
        return f;
    }

    // A completed projection, which uncovers the output image.
    void projected(MainWindow& f)
    {
        f.latitudeBox->setText(QStringLiteral("27"));
        f.longitudeBox->setText(QStringLiteral("123"));
        f.scrollBox->setText(QStringLiteral("347"));
        const QStringList before = messages();
        f.projectButton->click();
        ASSERT_EQ(messages(), before);
        ASSERT_FALSE(f.referencePicture->isVisible());
    }

    void press(MainWindow& f, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // The boxes and buttons over the output image take their own presses.
        EXPECT_FALSE(qobject_cast<QLineEdit*>(f.childAt(at)) || qobject_cast<QPushButton*>(f.childAt(at)));
        QTest::mousePress(f.windowHandle(), button, {}, at);
    }
    void release(MainWindow& f, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(f.windowHandle(), button, {}, at);
    }

    // What the window shows now, as it stands in its backing store.
    static QImage screen(MainWindow& f) { return f.screen()->grabWindow(f.winId()).toImage(); }

    static const gyrelle::Bitmap& zoom(const MainWindow& f) { return f.zoomPicture->picture().bitmap(); }

    // The crop at (column, row) of source, at a few points spread over it,
    // in the compare picture and on the screen.
    static void expectCrop(MainWindow& f, const gyrelle::Bitmap& source, int32_t column, int32_t row)
    {
        ASSERT_TRUE(f.zoomPicture->picture().hasBitmap());
        ASSERT_EQ(zoom(f).width(), 512);
        ASSERT_EQ(zoom(f).height(), 256);
        const QImage shown = screen(f);
        for (const QPoint p : {QPoint(0, 0), QPoint(511, 255), QPoint(255, 127), QPoint(300, 17), QPoint(7, 201)}) {
            // Outside the source the crop is black.
            const Color read = source.pixel(column + p.x(), row + p.y());
            const Color want = read == kInvalidColor ? kBlack : read;
            EXPECT_EQ(zoom(f).pixel(p.x(), p.y()), want) << "at " << p.x() << "," << p.y();
            EXPECT_EQ(shown.pixel(p) & 0xFFFFFFu, want) << "on screen at " << p.x() << "," << p.y();
        }
    }
};

// Presses on the right half before the first projection land on the
// reference image, which has no handlers: nothing changes, for any button.
TEST_F(CompareViewTest, BeforeTheFirstProjectionAPressChangesNothing)
{
    MainWindow& f = openShown();
    const QStringList before = StateOf(f);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        for (const QPoint at : {OnFish(256, 128), OnFish(0, 0), OnFish(511, 255)}) {
            press(f, at, button);
            EXPECT_EQ(StateOf(f), before);
            release(f, OnFish(-300, 40), button);
        }
    }
    QTest::mouseDClick(f.windowHandle(), Qt::LeftButton, {}, OnFish(100, 100));
    EXPECT_EQ(StateOf(f), before);
    EXPECT_TRUE(f.zoomPicture->picture().isEmpty());
    EXPECT_TRUE(boxes.empty());
}

// Press: the reference on top and its crop for the reference's own width;
// release: the output on top and its crop for the texture width.
TEST_F(CompareViewTest, PressAndReleaseBlinkTheTwoCrops)
{
    MainWindow& f = openShown();
    projected(f);
    const gyrelle::Bitmap& reference = f.referencePicture->picture().bitmap();
    const gyrelle::Bitmap& output = f.outputPicture->picture().bitmap();

    // W = 1536: 256 x 1536 div 512 - 256 = 512, 128 x 1536 div 512 - 128 = 256.
    press(f, OnFish(256, 128));
    EXPECT_TRUE(f.referencePicture->isVisible());
    EXPECT_TRUE(f.zoomPicture->isVisible());
    EXPECT_EQ(zoom(f).bitCount(), 32);
    expectCrop(f, reference, 512, 256);

    // textureWidth = 1024: 300 x 2 - 256 = 344; 200 x 2 - 128 = 272, held at 512 - 256.
    release(f, OnFish(300, 200));
    EXPECT_FALSE(f.referencePicture->isVisible());
    EXPECT_TRUE(f.zoomPicture->isVisible());
    expectCrop(f, output, 344, 256);

    // Again, at the same spot: the two crops differ, as the widths differ.
    press(f, OnFish(300, 200));
    expectCrop(f, reference, 644, 472);
    release(f, OnFish(300, 200));
    expectCrop(f, output, 344, 256);
    EXPECT_TRUE(boxes.empty());
}

// Every button starts the view and its release ends it, wherever the pointer
// has gone: none may leave the reference on top.
TEST_F(CompareViewTest, EveryButtonsReleaseEndsTheView)
{
    MainWindow& f = openShown();
    projected(f);
    const gyrelle::Bitmap& output = f.outputPicture->picture().bitmap();
    struct Release {
        QPoint at;
        int32_t column, row;
    };
    const Release releases[] = {
        {QPoint(100, 50), 0, 0},     // over the left half: X = -412 gives column 0
        {QPoint(1100, 300), 512, 256}, // right of and below the window: W - 512, H - 256
        {QPoint(700, -20), 120, 0},  // above it: 188 x 2 - 256
    };
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        for (const Release& r : releases) {
            SCOPED_TRACE(::testing::Message() << "button " << int(button) << " released at " << r.at.x() << ","
                                            << r.at.y());
            press(f, OnFish(256, 128), button);
            ASSERT_TRUE(f.referencePicture->isVisible());
            release(f, r.at, button);
            EXPECT_FALSE(f.referencePicture->isVisible());
            expectCrop(f, output, r.column, r.row);
        }
    }

    // A double click is two presses and two releases.
    QTest::mouseDClick(f.windowHandle(), Qt::LeftButton, {}, OnFish(10, 100));
    EXPECT_FALSE(f.referencePicture->isVisible());
    expectCrop(f, output, 0, 72);
    EXPECT_TRUE(boxes.empty());
}

// The reference is as wide as the crop is, or narrower: the crop reaches out
// of it at a negative corner, and the pixels there are black.
TEST_F(CompareViewTest, NarrowReferenceGivesBlackOutsideIt)
{
    writePositions("example.bmp", 1024, 512, 0x00);
    writePositions("reference.bmp", 256, 128, 0x3C);
    MainWindow& f = open();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    projected(f);
    const gyrelle::Bitmap& reference = f.referencePicture->picture().bitmap();

    press(f, OnFish(400, 30));
    expectCrop(f, reference, -256, -128); // black where it lies outside
    EXPECT_EQ(zoom(f).pixel(255, 255), kBlack);
    EXPECT_EQ(zoom(f).pixel(511, 127), kBlack);
    EXPECT_EQ(zoom(f).pixel(256, 128), reference.pixel(0, 0));
    EXPECT_EQ(zoom(f).pixel(511, 255), reference.pixel(255, 127));
    release(f, OnFish(400, 30));
}

// Once shown, the compare area stays over the left half: a texture loaded
// later stays below it.
TEST_F(CompareViewTest, CompareAreaStaysOverALaterTexture)
{
    MainWindow& f = openShown();
    projected(f);
    press(f, OnFish(20, 100));
    release(f, OnFish(20, 100));
    const gyrelle::Bitmap crop = zoom(f);

    writePositions("other.bmp", 2048, 1024, 0x5A);
    bool canClose = true;
    f.loadChosenTexture(pathOf("other.bmp"), canClose);
    ASSERT_EQ(f.textureWidth, 2048);
    f.repaintNow();

    EXPECT_TRUE(f.zoomPicture->isVisible());
    EXPECT_EQ(f.childAt(200, 200), f.zoomPicture);
    expectCrop(f, crop, 0, 0);

    // The next release crops the new output for its width.
    press(f, OnFish(256, 128));
    release(f, OnFish(256, 128));
    expectCrop(f, f.outputPicture->picture().bitmap(), 768, 384);
}

// The labels of "Compute" lie over the output image and take the presses
// there: on them the view does not start.
TEST_F(CompareViewTest, PressOnTheDistanceLabelsDoesNotStartTheView)
{
    MainWindow& f = openShown();
    projected(f);
    f.distanceLabel->show();
    f.distanceTitle->show();
    const QStringList before = StateOf(f);
    for (const TextLabel* label : {f.distanceLabel, f.distanceTitle}) {
        SCOPED_TRACE(label->objectName().toStdString());
        const QPoint at = label->geometry().center();
        ASSERT_EQ(f.childAt(at), label);
        press(f, at);
        EXPECT_EQ(StateOf(f), before);
        release(f, at);
        EXPECT_EQ(StateOf(f), before);
    }
    EXPECT_TRUE(f.zoomPicture->picture().isEmpty());
}

// An icon as output has no pixels: the release fails at its copy, after the
// reference was hidden, and the compare area keeps the press's crop.
TEST_F(CompareViewTest, IconAsOutputFailsAtTheReleaseCopy)
{
    MainWindow& f = openShown();
    projected(f);
    QByteArray icon("\0\0\1\0\1\0", 6);
    icon.append(QByteArray("\x20\x20\0\0\1\0\x20\0\x08\0\0\0\x16\0\0\0", 16));
    icon.append(QByteArray(8, '\x11'));
    writeBytes("sky.ico", icon);
    bool canClose = true;
    f.loadChosenTexture(pathOf("sky.ico"), canClose);
    ASSERT_EQ(f.outputPicture->picture().kind(), gyrelle::Picture::Kind::Icon);
    ASSERT_EQ(f.textureWidth, 32);

    press(f, OnFish(256, 128));
    ASSERT_TRUE(boxes.empty());
    const gyrelle::Bitmap pressCrop = zoom(f);
    expectCrop(f, f.referencePicture->picture().bitmap(), 512, 256);

    release(f, OnFish(256, 128));
    EXPECT_EQ(messages(), QStringList{"Impossible de modifier que les images comportant un bitmap."});
    EXPECT_FALSE(f.referencePicture->isVisible());
    EXPECT_TRUE(f.zoomPicture->isVisible());
    EXPECT_EQ(zoom(f).toBytes(), pressCrop.toBytes());
}

// A reference that failed to load: the first press reads a width of 0 and
// gives the reference a white picture of the area's size; later presses read
// 512 and copy that white picture whole.
TEST_F(CompareViewTest, EmptyReferenceBecomesWhite)
{
    MainWindow& f = openShown(false);
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(f.referencePicture->picture().isEmpty());
    projected(f);

    press(f, OnFish(256, 128));
    EXPECT_TRUE(f.referencePicture->isVisible());
    ASSERT_TRUE(f.referencePicture->picture().hasBitmap());
    const gyrelle::Bitmap& reference = f.referencePicture->picture().bitmap();
    EXPECT_EQ(reference.width(), 512);
    EXPECT_EQ(reference.height(), 256);
    EXPECT_EQ(reference.pixel(0, 0), kWhite);
    EXPECT_EQ(reference.pixel(511, 255), kWhite);
    expectCrop(f, reference, -512, -256); // wholly outside: black
    EXPECT_EQ(zoom(f).pixel(300, 100), kBlack);
    release(f, OnFish(256, 128));

    press(f, OnFish(511, 255));
    EXPECT_EQ(f.referencePicture->picture().width(), 512);
    expectCrop(f, reference, 0, 0);
    EXPECT_EQ(zoom(f).pixel(300, 100), kWhite);
    release(f, OnFish(511, 255));
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
} // namespace gyrelle::app::testing
