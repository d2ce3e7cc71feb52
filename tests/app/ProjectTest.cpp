// "Project" on the real window: the output name, what shows afterwards, and
// what a failure leaves.
#include "WindowFixture.h"

#include <QFileInfo>
#include <QSignalSpy>

namespace gyrelle::app::testing {

using ProjectTest = CommaWindowTest;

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

} // namespace gyrelle::app::testing
