// The guard, the caption, the locale and the picture drawing that every
// handler relies on.
#include "WindowFixture.h"

#include "app/HandlerGuard.h"
#include "app/PictureDrawing.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>

#include <new>
#include <stdexcept>

namespace gyrelle::app::testing {
namespace {

// RunGuarded returns true when the callable finishes and false when it throws, and each of the
// three throws leaves one box in the fixture's recording presenter. The text ending in ")" is
// expected as thrown, with no full stop added.
TEST_F(WindowTest, GuardShowsEveryKindOfFailureWithTheFullStopRule)
{
    QWidget parent;
    EXPECT_TRUE(RunGuarded(&parent, [] {}));
    EXPECT_FALSE(RunGuarded(&parent, [] { throw gyrelle::EZeroDivide(); }));
    EXPECT_FALSE(RunGuarded(&parent, [] { throw std::runtime_error("ends with (x)"); }));
    EXPECT_FALSE(RunGuarded(&parent, [] { throw std::bad_alloc(); }));
    EXPECT_EQ(messages(), (QStringList{"Division par zéro en virgule flottante.", "ends with (x)",
                                       "Mémoire insuffisante."}));
    // The message comparison above has already required three boxes, so this loop cannot pass by
    // running over an empty list.
    for (const RecordedBox& box : boxes) {
        EXPECT_EQ(box.parent, &parent);
        EXPECT_EQ(box.title, kTitle);
    }
}

// Counts title changes from outside the window, as an event filter installed on it.
class TitleChanges : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::WindowTitleChange)
            ++count;
        // False passes the event on, so the window still handles it as usual.
        return false;
    }
};

TEST_F(WindowTest, CaptionIsWrittenOnlyWhenItChanges)
{
    writeStartFiles();
    MainWindow& f = open();
    TitleChanges changes;
    // Installed after open(), so titles set while the window is built are not counted.
    f.installEventFilter(&changes);
    f.setCaption("50%");
    f.setCaption("50%");
    f.setCaption("51%");
    EXPECT_EQ(f.windowTitle(), "51%");
    // Three calls, two changes: the repeated "50%" must send no event.
    EXPECT_EQ(changes.count, 2);
}

TEST_F(WindowTest, DecimalSeparatorIsReadAgainWhenTheLocaleChanges)
{
    writeStartFiles();
    MainWindow& f = open();
    const gyrelle::DecimalSeparator fromLocale = gyrelle::LocaleDecimalSeparator();
    // A marker put in place of the real separator: the final comparison can then hold only if the
    // event made the window read the locale again.
    f.decimalSeparator = gyrelle::DecimalSeparator("#");
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers before it returns, so the result can be checked at once.
    QCoreApplication::sendEvent(&f, &change);
    EXPECT_EQ(f.decimalSeparator, fromLocale);
}

TEST(DrawBitmap, StretchesByRepeatingAndDroppingPixelsWithoutBlending)
{
    gyrelle::Bitmap b = gyrelle::Bitmap::filled(4, 2, 24, kBlack);
    b.setPixel(1, 0, rgb(255, 0, 0));
    b.setPixel(2, 1, rgb(0, 0, 255));

    const QImage up = DrawBitmap(b, QSize(8, 4), true);
    ASSERT_EQ(up.size(), QSize(8, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // At twice the size, target pixel (x, y) shows source pixel (x / 2, y / 2): red from
            // (1, 0) fills columns 2 and 3 of rows 0 and 1.
            const QRgb expected = (x / 2 == 1 && y / 2 == 0) ? qRgb(255, 0, 0)
                                : (x / 2 == 2 && y / 2 == 1) ? qRgb(0, 0, 255)
                                                             : qRgb(0, 0, 0);
            EXPECT_EQ(up.pixel(x, y), expected) << x << "," << y;
        }

    // The red pixel in column 1 is dropped whole; blending would tint the first result pixel.
    const QImage down = DrawBitmap(b, QSize(2, 1), true); // keeps columns 0 and 2 of row 0
    EXPECT_EQ(down.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(down.pixel(1, 0), qRgb(0, 0, 0));
    // With both rows kept, target (1, 1) comes from source (2, 1), the blue pixel.
    const QImage down2 = DrawBitmap(b, QSize(2, 2), true);
    EXPECT_EQ(down2.pixel(1, 1), qRgb(0, 0, 255));
}

TEST(DrawBitmap, OneToOneShowsOnlyWhatFitsFromTheTopLeft)
{
    gyrelle::Bitmap b = gyrelle::Bitmap::filled(6, 3, 24, kWhite);
    b.setPixel(0, 0, rgb(1, 2, 3));
    b.setPixel(5, 2, rgb(4, 5, 6));
    const QImage clipped = DrawBitmap(b, QSize(4, 2), false);
    EXPECT_EQ(clipped.size(), QSize(4, 2));
    EXPECT_EQ(clipped.pixel(0, 0), qRgb(1, 2, 3));
    // A larger area adds no padding: the image stays 6 × 3.
    const QImage whole = DrawBitmap(b, QSize(512, 256), false);
    EXPECT_EQ(whole.size(), QSize(6, 3));
    EXPECT_EQ(whole.pixel(5, 2), qRgb(4, 5, 6));
    // An empty bitmap gives a null image, even when stretching is asked for.
    EXPECT_TRUE(DrawBitmap(gyrelle::Bitmap(), QSize(512, 256), true).isNull());
}

// The drawing is kept between repaints, but must follow every change of the
// picture: in place, or by a replacement that happens to carry the same
// change count.
TEST(PictureAreaDrawing, FollowsEveryChangeOfThePicture)
{
    PictureArea area(nullptr, true);
    area.resize(512, 256);
    EXPECT_TRUE(area.grab().toImage().pixelColor(10, 10) != QColor(255, 0, 0));

    gyrelle::Picture red;
    red.setBitmap(gyrelle::Bitmap::filled(8, 4, 24, rgb(255, 0, 0)));
    gyrelle::Picture green;
    green.setBitmap(gyrelle::Bitmap::filled(8, 4, 24, rgb(0, 255, 0)));
    // Precondition for the swap below: with equal counts, a drawing kept by count alone would stay
    // red.
    ASSERT_EQ(red.generation(), green.generation());

    area.setPicture(red);
    EXPECT_EQ(area.grab().toImage().pixelColor(10, 10), QColor(255, 0, 0));
    area.setPicture(green);
    EXPECT_EQ(area.grab().toImage().pixelColor(10, 10), QColor(0, 255, 0));

    // Stretched from 8 × 4 to 512 × 256, each source pixel covers 64 × 64. Point (10, 10)
    // therefore lies in the edited pixel (0, 0), and (100, 100) in pixel (1, 1), which stays
    // green.
    area.picture().bitmap().setPixel(0, 0, rgb(0, 0, 255));
    area.changed();
    EXPECT_EQ(area.grab().toImage().pixelColor(10, 10), QColor(0, 0, 255));
    EXPECT_EQ(area.grab().toImage().pixelColor(100, 100), QColor(0, 255, 0));
}

} // namespace
} // namespace gyrelle::app::testing
