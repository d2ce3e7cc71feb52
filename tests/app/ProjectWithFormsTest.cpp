// "Project with…" and the output forms: the sky by default, as "Project"
// makes it; a cube map's six faces or a dome frame when chosen.
#include "WindowFixture.h"

#include "app/MainWindow.h"
#include "app/ProjectWithDialog.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

namespace gyrelle::app::testing {
namespace {

// Starts each test with a shown window and the angles 10, 20 and 30, which come back in the
// default output names as example-10-20-30.
class ProjectWithForms : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        writeStartFiles();
        open();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->latitudeBox->setText("10");
        form->longitudeBox->setText("20");
        form->scrollBox->setText("30");
    }
};

// Both runs belong in one test, because the second checks that the dialog opens with the choices
// accepted in the first.
TEST_F(ProjectWithForms, TheSkyByDefaultThenACubeMapOrADomeFrame)
{
    // The runner takes the place of the modal dialog and is called from within trigger(), so the
    // results can be checked as soon as that returns.
    form->projectWithRunner = [&](ProjectWithDialog& d) {
        EXPECT_EQ(d.formBox->currentText(), "equirectangular sky") << "the default is what Project makes";
        EXPECT_FALSE(d.cubeSizeBox->isEnabled());
        EXPECT_FALSE(d.domeSizeBox->isEnabled());
        d.formBox->setCurrentIndex(d.formBox->findText("cube map"));
        // Choosing a form swaps the usable size boxes: the cube size opens and the sky's width
        // closes.
        EXPECT_TRUE(d.cubeSizeBox->isEnabled());
        EXPECT_FALSE(d.widthBox->isEnabled());
        d.cubeSizeBox->setValue(16);
        d.cubePresetBox->setCurrentText("lh");
        d.kindBox->setCurrentIndex(d.kindBox->findData(QStringLiteral("png")));
        d.accept();
    };
    form->findChild<QAction*>("projectWithAction")->trigger();
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    for (const char* face : {"px", "nx", "py", "ny", "pz", "nz"})
        EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("example-10-20-30-%1.png").arg(QLatin1String(face))))) << face;
    // 16 is the cube size set above, so the picture is a single face and not all six side by side.
    EXPECT_EQ(form->outputPicture->picture().width(), 16) << "the right half shows the first face";

    form->projectWithRunner = [&](ProjectWithDialog& d) {
        EXPECT_EQ(d.formBox->currentText(), "cube map") << "the choices last";
        EXPECT_EQ(d.cubePresetBox->currentText(), "lh");
        // The form is changed first, since domeSizeBox starts out disabled under the sky form.
        d.formBox->setCurrentIndex(d.formBox->findText("dome frame"));
        d.domeSizeBox->setValue(24);
        d.fovBox->setValue(200);
        d.tiltBox->setValue(20);
        // A full path typed here names the output, in place of a name built from texture and
        // angles.
        d.nameBox->setText(pathOf(QStringLiteral("dome.png")));
        d.accept();
    };
    form->findChild<QAction*>("projectWithAction")->trigger();
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("dome.png"))));
    // 24 differs from the earlier 16, so a face left over from the first run would be noticed.
    EXPECT_EQ(form->outputPicture->picture().width(), 24);
}

} // namespace
} // namespace gyrelle::app::testing
