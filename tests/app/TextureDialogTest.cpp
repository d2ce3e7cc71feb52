#include "WindowFixture.h"

#include "platform/Exceptions.h"

#include <QLabel>
#include <QApplication>
#include <QTest>
#include <QTimer>

namespace gyrelle::app::testing {
namespace {

class TextureDialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        writeStartFiles();
        open();
    }

    // Clicks "Texture" and confirms the name in the live dialog.
    void chooseTexture(const QString& name)
    {
        form->textureDialog.modalRunner = [&](PictureFileDialog& d) {
            dialog = &d;
            d.selectFile(name);
            d.accept();
            closed = !d.isVisible() && d.result() == QDialog::Accepted;
        };
        form->textureButton->click();
    }

    const QWidget* dialog = nullptr;
    bool closed = false;
};

TEST_F(TextureDialogTest, OffersBitmapsAndProposesTheCurrentTexture)
{
    bool ran = false;
    form->textureDialog.modalRunner = [&](PictureFileDialog& d) {
        ran = true;
        EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(d.fileMode(), QFileDialog::AnyFile);
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d.nameFilters(), PictureNameFilters());
        EXPECT_EQ(d.selectedNameFilter(), QStringLiteral("Bitmaps (*.bmp)")) << "bitmaps first, the default";
        EXPECT_TRUE(d.defaultSuffix().isEmpty());
        EXPECT_EQ(d.selectedFiles(), QStringList{pathOf("example.bmp")});
        EXPECT_FALSE(d.preview()->pixmap().isNull()) << "the proposed texture is previewed";
        d.reject();
    };
    const QStringList before = StateOf(*form);
    form->textureButton->click();
    EXPECT_TRUE(ran);
    EXPECT_EQ(StateOf(*form), before) << "Cancel changes nothing";
    EXPECT_TRUE(boxes.empty());
}

// Without a runner the click opens the dialog modally; cancelling it returns.
TEST_F(TextureDialogTest, ClickOpensTheModalDialog)
{
    bool seen = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<PictureFileDialog*>(QApplication::activeModalWidget())) {
            seen = d->isVisible();
            d->reject();
        }
    });
    closer.start(10);
    const QStringList before = StateOf(*form);
    form->textureButton->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(StateOf(*form), before);
}

struct Choice {
    const char* test;
    const char* file;        // name confirmed in the dialog
    bool writeBitmap;        // a good 32 x 16 bitmap is written under that name
    const char* message;     // as the box shows it (no "." after ")"); nullptr: the texture loads

    // Tests are listed by the case's name, not by its bytes.
    friend void PrintTo(const Choice& c, std::ostream* os) { *os << c.test; }
};

class TextureChoices : public TextureDialogTest, public ::testing::WithParamInterface<Choice> {};

// A texture that loads replaces texture, output image, textureWidth and the name;
// one that fails is reported over the open dialog, which then closes, and
// leaves all of them, the name included, as they were.
TEST_P(TextureChoices, LoadsOrReportsOverTheOpenDialog)
{
    const Choice& c = GetParam();
    if (c.writeBitmap)
        writeBitmap(c.file, 32, 16);
    const QString path = pathOf(c.file);
    const QStringList before = StateOf(*form);

    chooseTexture(path);

    EXPECT_TRUE(closed);
    EXPECT_EQ(form->referencePicture->picture().width(), 48) << "the reference image is never reloaded";
    if (!c.message) {
        EXPECT_TRUE(boxes.empty()) << messages().join("\n").toStdString();
        EXPECT_EQ(form->textureWidth, 32);
        EXPECT_EQ(form->texturePicture->picture().width(), 32);
        EXPECT_EQ(form->outputPicture->picture().width(), 32);
        EXPECT_EQ(form->textureDialog.fileName, path);
    } else {
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message).replace("%1", path)});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].parent, dialog);
        EXPECT_EQ(StateOf(*form), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, TextureChoices,
    ::testing::Values(Choice{"Bitmap", "other.bmp", true, nullptr},
                      Choice{"UppercaseExtension", "OTHER.BMP", true, nullptr},
                      Choice{"Missing", "missing.bmp", false, "Impossible d'ouvrir le fichier %1."},
                      // JPEG is read now, so a bitmap under its name is a bad JPEG.
                      Choice{"BitmapNamedJpeg", "photo.jpg", true, "the file is not a JPEG file."},
                      Choice{"UnknownKind", "photo.gif", true, "Extension de fichier graphique inconnue (.gif)"},
                      Choice{"NoExtension", "sky", true, "Extension de fichier graphique inconnue (.)"}),
    [](const ::testing::TestParamInfo<Choice>& info) { return std::string(info.param.test); });

TEST_F(TextureDialogTest, NextDialogProposesTheLoadedTexture)
{
    writeBitmap("other.bmp", 32, 16);
    chooseTexture(pathOf("other.bmp"));
    QStringList proposed;
    form->textureDialog.modalRunner = [&](PictureFileDialog& d) {
        proposed = d.selectedFiles();
        d.reject();
    };
    form->textureButton->click();
    EXPECT_EQ(proposed, QStringList{pathOf("other.bmp")});
}

TEST_F(TextureDialogTest, LoadedTextureIsWhatTheAreasDraw)
{
    writeBitmap("green.bmp", 32, 16, rgb(0, 255, 0));
    chooseTexture(pathOf("green.bmp"));
    for (PictureArea* area : {form->texturePicture, form->outputPicture})
        EXPECT_EQ(area->grab().toImage().pixelColor(300, 200), QColor(0, 255, 0)) << area->objectName().toStdString();
}

// A failure in any clicked handler ends in the error box, and the window goes on.
TEST_F(TextureDialogTest, FailureInAClickHandlerIsShownAndTheWindowCarriesOn)
{
    form->textureDialog.modalRunner = [](PictureFileDialog&) { throw gyrelle::EReadError(); };
    form->textureButton->click();
    EXPECT_EQ(messages(), QStringList{"Erreur de lecture du flux."});
    EXPECT_EQ(boxes[0].parent, form.get());

    writeBitmap("other.bmp", 32, 16);
    chooseTexture(pathOf("other.bmp"));
    EXPECT_EQ(form->textureWidth, 32);
}

TEST_F(WindowTest, EditingTheObjectNamesChangesNothing)
{
    writeStartFiles();
    MainWindow& f = open();
    const QStringList before = StateOf(f);
    QTest::keyClicks(f.object2Name, "Andromeda");
    QTest::keyClicks(f.object1Name, "LMC");
    EXPECT_EQ(f.object2Name->text(), "M31Andromeda");
    EXPECT_EQ(f.object1Name->text(), "TarentulaLMC");
    EXPECT_EQ(StateOf(f), before);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
} // namespace gyrelle::app::testing
