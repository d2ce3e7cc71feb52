// "Project" on the real window: the output name, what shows afterwards, and
// what a failure leaves.
#include "WindowFixture.h"

#include "platform/Bitmap.h"
#include "projection/MapToSource.h"
#include "projection/ProjectionCommand.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace gyrelle::app::testing {

using ProjectTest = CommaWindowTest;

namespace {

// A texture whose every pixel tells where it lies, so that a pixel taken from
// the wrong place shows.
gyrelle::Bitmap patterned(int32_t width, int32_t height, int bitCount)
{
    gyrelle::Bitmap b = gyrelle::Bitmap::filled(width, height, bitCount, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            b.setPixel(x, y, rgb(uint8_t(x * 37), uint8_t(y * 53), uint8_t((x + y) * 11)));
    return b;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

TEST_F(ProjectTest, StartUpTextureSavesUnderItsAnglesAndUncoversTheOutput)
{
    writeStartFiles();
    TForm1& f = open();
    QSignalSpy titles(&f, &QWidget::windowTitleChanged);
    f.Button1->click();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(pathOf("example-27,1-122,9-347,1.bmp")));
    EXPECT_FALSE(f.Ima_fish->isHidden());
    EXPECT_TRUE(f.Ima_ref->isHidden());
    EXPECT_EQ(f.windowTitle(), "98%"); // column 63 of 64
    EXPECT_EQ(titles.count(), 64);    // one percentage per column at W = 64
}

TEST_F(ProjectTest, FullPathAndNegativeLongitudeGiveTwoHyphens)
{
    writeStartFiles();
    writeBitmap("tex.bmp", 16, 8);
    TForm1& f = open();
    bool canClose = true;
    f.OpenPictureDialog1CanClose(pathOf("tex.bmp"), canClose);
    f.EndX->setText("-10");
    f.Button1->click();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(pathOf("tex-27,1--10-347,1.bmp")));
}

TEST_F(ProjectTest, FailureKeepsTheReferenceOverTheOutputAndSavesNothing)
{
    struct Case {
        const char* what;
        int32_t width;
        QString scroll;
        QString message;
        QString caption; // empty: unchanged
    } cases[] = {
        {"W = 2", 2, "347,1", "Opération en virgule flottante incorrecte.", "0%"},
        {"W = 3", 3, "347,1", "Opération en virgule flottante incorrecte.", "0%"},
        {"no texture, bad scroll", 0, "x", "Division par zéro en virgule flottante.", ""},
    };
    for (const Case& c : cases) {
        boxes.clear();
        writeBitmap("example.bmp", c.width, 1);
        if (c.width == 0) writeBytes("example.bmp", {});
        writeBitmap("reference.bmp", 48, 24);
        TForm1& f = open();
        const QString before = f.windowTitle();
        f.Edit3->setText(c.scroll);
        f.Button1->click();
        EXPECT_EQ(messages(), QStringList{c.message}) << c.what;
        EXPECT_EQ(f.windowTitle(), c.caption.isEmpty() ? before : c.caption) << c.what;
        EXPECT_FALSE(f.Ima_ref->isHidden()) << c.what;
        EXPECT_EQ(QDir(pathOf("")).entryList({"example-*"}), QStringList()) << c.what;
    }
}

TEST_F(ProjectTest, UnwritableFolderShowsTheNameAndTheCompleteOutput)
{
    writeStartFiles();
    ASSERT_TRUE(QDir(pathOf("")).mkdir("sub"));
    writeBitmap("sub/tex.bmp", 32, 16, rgb(9, 9, 9));
    TForm1& f = open();
    bool canClose = true;
    f.OpenPictureDialog1CanClose(pathOf("sub/tex.bmp"), canClose);
    ASSERT_TRUE(QDir(pathOf("sub")).removeRecursively());
    f.Button1->click();
    EXPECT_EQ(messages(), QStringList{"Impossible de créer le fichier " + pathOf("sub/tex-27,1-122,9-347,1.bmp") + "."});
    EXPECT_EQ(f.windowTitle(), "97%");
    EXPECT_FALSE(f.Ima_ref->isHidden()); // step 9 did not run
}

// The file is opened before the pixels, yet a fault in the pixels is still
// what the user hears about when both would fail.
TEST_F(ProjectTest, APixelFaultIsToldBeforeAFileThatCannotBeCreated)
{
    writeBitmap("example.bmp", 2, 1);
    writeBitmap("reference.bmp", 48, 24);
    ASSERT_TRUE(QDir(pathOf("")).mkdir("example-27,1-122,9-347,1.bmp"));
    TForm1& f = open();
    f.Button1->click();
    EXPECT_EQ(messages(), QStringList{"Opération en virgule flottante incorrecte."});
    EXPECT_EQ(f.windowTitle(), "0%");
    EXPECT_FALSE(f.Ima_ref->isHidden());
    EXPECT_EQ(QDir(pathOf("")).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"example-27,1-122,9-347,1.bmp", "example.bmp", "reference.bmp"}));
}

// Captions round halves to even and stay at the last column's text.
TEST_F(ProjectTest, CaptionsAtWidthEightEndOnEightyEight)
{
    writeBitmap("example.bmp", 8, 4);
    writeBitmap("reference.bmp", 8, 4);
    TForm1& f = open();
    QSignalSpy titles(&f, &QWidget::windowTitleChanged);
    f.Button1->click();
    ASSERT_EQ(messages(), QStringList());
    QStringList seen;
    for (const QList<QVariant>& t : titles)
        seen << t.at(0).toString();
    EXPECT_EQ(seen, (QStringList{"0%", "12%", "25%", "38%", "50%", "62%", "75%", "88%"}));
    EXPECT_EQ(f.windowTitle(), "88%");
}

// W = 1 has no row to write: the file is the output exactly as it was loaded.
TEST_F(ProjectTest, WidthOneSavesTheOutputAsLoaded)
{
    patterned(1, 3, 24).save(nativePath(pathOf("example.bmp")));
    writeBitmap("reference.bmp", 8, 4);
    TForm1& f = open();
    f.Button1->click();
    ASSERT_EQ(messages(), QStringList());
    EXPECT_EQ(f.windowTitle(), "0%");
    EXPECT_EQ(fileBytes(pathOf("example-27,1-122,9-347,1.bmp")), fileBytes(pathOf("example.bmp")));
}

// The saved file, pixel for pixel, against the mapping evaluated on its own;
// for a palette texture (depth and colour table kept) and for a texture taller
// than W div 2 rows (its lower rows kept, in the picture and in the file).
TEST_F(ProjectTest, SavedFileHoldsTheMappedPixelsAndKeepsTheTexturesForm)
{
    struct Case {
        const char* what;
        int32_t width, height;
        int bitCount;
    } cases[] = {
        {"24-bit", 40, 20, 24},
        {"8-bit colour table", 36, 18, 8},
        {"taller than W div 2", 24, 20, 24},
    };
    for (const Case& c : cases) {
        boxes.clear();
        const gyrelle::Bitmap texture = patterned(c.width, c.height, c.bitCount);
        texture.save(nativePath(pathOf("example.bmp")));
        writeBitmap("reference.bmp", 8, 4);
        TForm1& f = open();
        f.Button1->click();
        ASSERT_EQ(messages(), QStringList()) << c.what;

        const gyrelle::Bitmap saved = gyrelle::Bitmap::load(nativePath(pathOf("example-27,1-122,9-347,1.bmp")));
        EXPECT_EQ(saved.bitCount(), c.bitCount) << c.what;
        EXPECT_EQ(saved.colorTable(), texture.colorTable()) << c.what;
        ASSERT_EQ(saved.width(), c.width) << c.what;
        ASSERT_EQ(saved.height(), c.height) << c.what;
        const gyrelle::MappingSetup setup = gyrelle::ProjectionSetup({"27,1", "122,9", "347,1"}, c.width);
        const int32_t h = c.width / 2;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                gyrelle::Color expected = texture.pixel(x, y); // rows from H down are kept
                if (y < h) {
                    const gyrelle::SourcePixel p = gyrelle::MapToSource(setup, x, y);
                    expected = texture.pixel(p.column, p.row);
                }
                ASSERT_EQ(saved.pixel(x, y), expected) << c.what << " at " << x << "," << y;
                ASSERT_EQ(f.Ima_fish->picture().bitmap().pixel(x, y), expected) << c.what;
            }
    }
}

// Beyond 90° the pole row reads above the texture and comes out black; the
// next row is mapped as usual. (At 100° the pole row's value is
// Q − 0.556 H, below −1 from W = 64 on; a narrower texture truncates it to 0.)
TEST_F(ProjectTest, LatitudeBeyondNinetyBlackensTheFirstRowOnly)
{
    const gyrelle::Bitmap texture = patterned(64, 32, 24);
    texture.save(nativePath(pathOf("example.bmp")));
    writeBitmap("reference.bmp", 8, 4);
    TForm1& f = open();
    f.BegX->setText("100");
    f.Button1->click();
    ASSERT_EQ(messages(), QStringList());
    const gyrelle::Bitmap& out = f.Ima_fish->picture().bitmap();
    const gyrelle::MappingSetup setup = gyrelle::ProjectionSetup({"100", "122,9", "347,1"}, 64);
    for (int32_t x = 0; x < 64; ++x) {
        EXPECT_EQ(out.pixel(x, 0), gyrelle::kBlack) << x;
        const gyrelle::SourcePixel p = gyrelle::MapToSource(setup, x, 1);
        EXPECT_EQ(out.pixel(x, 1), texture.pixel(p.column, p.row)) << x;
    }
}

// The texture is never changed, so a run after another gives the file of a
// single run with the same angles.
TEST_F(ProjectTest, SecondRunEqualsASingleRun)
{
    patterned(48, 24, 24).save(nativePath(pathOf("example.bmp")));
    writeBitmap("reference.bmp", 8, 4);
    {
        TForm1& f = open();
        f.BegX->setText("-40");
        f.Button1->click();
        f.BegX->setText("12,5");
        f.Button1->click();
        ASSERT_EQ(messages(), QStringList());
    }
    const QByteArray twice = fileBytes(pathOf("example-12,5-122,9-347,1.bmp"));
    ASSERT_TRUE(QFile::remove(pathOf("example-12,5-122,9-347,1.bmp")));
    TForm1& g = open();
    g.BegX->setText("12,5");
    g.Button1->click();
    ASSERT_EQ(messages(), QStringList());
    EXPECT_EQ(fileBytes(pathOf("example-12,5-122,9-347,1.bmp")), twice);
    EXPECT_FALSE(twice.isEmpty());
}

} // namespace gyrelle::app::testing
