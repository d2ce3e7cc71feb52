// "Project" on the real window: the projection cases every front end shares,
// driven through the boxes and the button, and what only the window shows:
// the start texts under a decimal comma, names from the dialog's full path,
// which picture is in front afterwards.
#include "WindowFixture.h"

#include "../commands/ProjectionCases.h"
#include "commands/ProjectCommand.h"
#include "platform/Bitmap.h"
#include "platform/ErrorBoxText.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace gyrelle::app::testing {

using ProjectTest = CommaWindowTest;

namespace {

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

TEST_F(ProjectTest, StartUpTextureSavesUnderItsAnglesAndUncoversTheOutput)
{
    writeStartFiles();
    MainWindow& f = open();
    QSignalSpy titles(&f, &QWidget::windowTitleChanged);
    f.projectButton->click();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(pathOf("example-27,1-122,9-347,1.bmp")));
    EXPECT_FALSE(f.outputPicture->isHidden());
    EXPECT_TRUE(f.referencePicture->isHidden());
    EXPECT_EQ(f.windowTitle(), "98%"); // column 63 of 64
    EXPECT_EQ(titles.count(), 64);    // one percentage per column at W = 64
}

// The file is opened before the pixels, yet a fault in the pixels is still
// what the user hears about when both would fail.
TEST_F(ProjectTest, APixelFaultIsToldBeforeAFileThatCannotBeCreated)
{
    writeBitmap("example.bmp", 2, 1);
    writeBitmap("reference.bmp", 48, 24);
    ASSERT_TRUE(QDir(pathOf("")).mkdir("example-27,1-122,9-347,1.bmp"));
    MainWindow& f = open();
    f.projectButton->click();
    EXPECT_EQ(messages(), QStringList{"Opération en virgule flottante incorrecte."});
    EXPECT_EQ(f.windowTitle(), "0%");
    EXPECT_FALSE(f.referencePicture->isHidden());
    EXPECT_EQ(QDir(pathOf("")).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"example-27,1-122,9-347,1.bmp", "example.bmp", "reference.bmp"}));
}

TEST_F(ProjectTest, FullPathAndNegativeLongitudeGiveTwoHyphens)
{
    writeStartFiles();
    writeBitmap("tex.bmp", 16, 8);
    MainWindow& f = open();
    bool canClose = true;
    f.loadChosenTexture(pathOf("tex.bmp"), canClose);
    f.longitudeBox->setText("-10");
    f.projectButton->click();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(pathOf("tex-27,1--10-347,1.bmp")));
}

using gyrelle::test::ProjectionCase;
using gyrelle::test::ProjectionEnd;

class ProjectThroughTheWindow : public WindowTest, public ::testing::WithParamInterface<ProjectionCase> {
protected:
    void typeAngles(MainWindow& f, const gyrelle::AngleTexts& angles)
    {
        f.latitudeBox->setText(QString::fromStdString(angles.latitude));
        f.longitudeBox->setText(QString::fromStdString(angles.longitude));
        f.scrollBox->setText(QString::fromStdString(angles.scroll));
    }
};

TEST_P(ProjectThroughTheWindow, ShowsAndSavesWhatTheMappingGives)
{
    const ProjectionCase& c = GetParam();
    const gyrelle::Bitmap texture = gyrelle::test::PatternedTexture(c.width, c.height, c.bitCount);
    if (c.width == 0)
        writeBytes("example.bmp", {}); // loads as an empty picture: no texture width
    else
        texture.save(nativePath(pathOf("example.bmp")));
    writeBitmap("reference.bmp", 8, 4);
    MainWindow& f = open();
    ASSERT_EQ(messages(), QStringList());
    if (c.end == ProjectionEnd::AtSave) { // a texture from a folder that is gone by the time of the save
        ASSERT_TRUE(QDir(pathOf("")).mkdir("sub"));
        texture.save(nativePath(pathOf("sub/tex.bmp")));
        bool canClose = true;
        f.loadChosenTexture(pathOf("sub/tex.bmp"), canClose);
        ASSERT_TRUE(QDir(pathOf("sub")).removeRecursively());
    }
    if (c.earlierAngles) {
        typeAngles(f, *c.earlierAngles);
        f.projectButton->click();
        ASSERT_EQ(messages(), QStringList());
        ASSERT_TRUE(f.referencePicture->isHidden());
        f.referencePicture->show(); // as before any run, to see what this one brings to the front
    }

    typeAngles(f, c.angles);
    QSignalSpy titles(&f, &QWidget::windowTitleChanged);
    f.projectButton->click();

    gyrelle::test::ProjectionOutcome got;
    got.message = messages().join("\n").toStdString();
    std::vector<std::string> captions;
    for (const QList<QVariant>& t : titles)
        captions.push_back(t.at(0).toString().toStdString());
    got.captions = captions;
    if (f.outputPicture->picture().hasBitmap())
        got.output = f.outputPicture->picture().bitmap();
    got.outputName = gyrelle::OutputFileName(f.textureDialog.nativeFileName(), c.angles);
    if (QFileInfo::exists(QFile::decodeName(got.outputName.c_str())))
        got.saved = gyrelle::Bitmap::load(got.outputName);
    gyrelle::test::ExpectProjection(c, texture, got, gyrelle::ErrorBoxText);

    // Only a completed run brings the output to the front.
    const bool saved = c.end == ProjectionEnd::Saved;
    EXPECT_EQ(f.referencePicture->isHidden(), saved);
    EXPECT_FALSE(f.outputPicture->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectThroughTheWindow, ::testing::ValuesIn(gyrelle::test::ProjectionCases()),
                         gyrelle::test::ProjectionCaseName);

} // namespace gyrelle::app::testing
