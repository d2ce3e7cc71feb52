// "Compute" on the real window: the worked example through the button, and
// what a failure before the search leaves.
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace gyrelle::app::testing {

using ComputeTest = CommaWindowTest;

// A 4096-wide texture and the boxes' start texts: the search lands on the
// start angles with nothing left over.
TEST_F(ComputeTest, WorkedExampleEndsReadyToProjectWithTheStartAngles)
{
    writeBitmap("example.bmp", 4096, 2048);
    writeBitmap("reference.bmp", 64, 32);
    MainWindow& f = open();
    ASSERT_EQ(f.textureWidth, 4096);
    ASSERT_TRUE(f.distanceLabel->isHidden());
    QSignalSpy titles(&f, &QWidget::windowTitleChanged);

    QTest::mouseClick(f.computeButton, Qt::LeftButton);

    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(f.latitudeBox->text(), "27,1");
    EXPECT_EQ(f.longitudeBox->text(), "122,9");
    EXPECT_EQ(f.scrollBox->text(), "347,1");
    EXPECT_EQ(f.distanceLabel->text(), "0");
    EXPECT_FALSE(f.distanceLabel->isHidden());
    EXPECT_FALSE(f.distanceTitle->isHidden());
    EXPECT_EQ(f.distanceLabel->size(), f.distanceLabel->sizeHint()) << "the label follows its text";
    EXPECT_EQ(f.windowTitle(), "Ready to project");
    // The caption is written only when it changes: 0 … 100 %, one "Second pass", the end.
    ASSERT_EQ(titles.size(), 101 + 1 + 1);
    EXPECT_EQ(titles.at(0).at(0).toString(), "First pass:0%");
    EXPECT_EQ(titles.at(100).at(0).toString(), "First pass:100%");
    EXPECT_EQ(titles.at(101).at(0).toString(), "Second pass");
}

// Without a texture the width is 0: the search fails before it reads a box.
TEST_F(ComputeTest, NoTextureFailsAndChangesNothing)
{
    writeBitmap("reference.bmp", 64, 32);
    MainWindow& f = open();
    ASSERT_EQ(f.textureWidth, 0);
    boxes.clear();
    f.textureObject1X->setText("not a number"); // never read
    const QStringList before = StateOf(f);

    QTest::mouseClick(f.computeButton, Qt::LeftButton);

    EXPECT_EQ(messages(), QStringList{"Division par zéro en virgule flottante."});
    EXPECT_EQ(StateOf(f), before);
}

// A bad position box stops the search before anything changes.
TEST_F(ComputeTest, BadPositionBoxFailsAndChangesNothing)
{
    writeStartFiles();
    MainWindow& f = open();
    f.referenceObject2X->setText("12,5");
    const QStringList before = StateOf(f);

    QTest::mouseClick(f.computeButton, Qt::LeftButton);

    EXPECT_EQ(messages(), QStringList{"'12,5' n'est pas une valeur entière correcte."});
    EXPECT_EQ(StateOf(f), before);
}

// A position far outside the texture: no rotation brings the objects within
// reach, and the window says so instead of showing angles. The angle boxes
// and the distance an earlier run left stay as they were.
TEST_F(ComputeTest, NothingWithinReachFailsAndLeavesTheEarlierResult)
{
    writeBitmap("example.bmp", 4096, 2048);
    writeBitmap("reference.bmp", 64, 32);
    MainWindow& f = open();
    QTest::mouseClick(f.computeButton, Qt::LeftButton);
    ASSERT_EQ(messages(), QStringList());
    ASSERT_EQ(f.distanceLabel->text(), "0");
    // Whole degrees, as a user may type them, so that the second pass can
    // centre on them and runs to its end.
    f.latitudeBox->setText("27");
    f.longitudeBox->setText("123");
    f.scrollBox->setText("347");
    f.textureObject1X->setText("99999");
    QStringList before = StateOf(f);
    QSignalSpy titles(&f, &QWidget::windowTitleChanged);

    QTest::mouseClick(f.computeButton, Qt::LeftButton);

    EXPECT_EQ(messages(),
              QStringList{"no rotation brings the objects within 16384 pixels of their texture positions."});
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.last().at(0).toString(), "Second pass");
    for (const QList<QVariant>& title : titles)
        EXPECT_NE(title.at(0).toString(), "Ready to project");
    // All but the caption as before: angles, distance, pictures, positions.
    QStringList after = StateOf(f);
    before.removeAt(2);
    after.removeAt(2);
    EXPECT_EQ(after, before);
}

// A click on "Project" that reaches the window halfway through the first pass
// runs only once "Compute" has ended, on the angles it wrote.
TEST_F(ComputeTest, ProjectClickedWhileComputeRunsWaitsItsTurn)
{
    writeBitmap("example.bmp", 360, 180);
    writeBitmap("reference.bmp", 64, 32);
    MainWindow& f = open();
    QStringList titles;
    QObject::connect(&f, &QWidget::windowTitleChanged, [&](const QString& title) {
        titles << title;
        if (title != "First pass:50%")
            return;
        const QPointF inside(5, 5);
        const QPointF global = f.projectButton->mapToGlobal(inside);
        QCoreApplication::postEvent(f.projectButton,
                                    new QMouseEvent(QEvent::MouseButtonPress, inside, global, Qt::LeftButton,
                                                    Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(f.projectButton,
                                    new QMouseEvent(QEvent::MouseButtonRelease, inside, global, Qt::LeftButton,
                                                    Qt::NoButton, Qt::NoModifier));
    });

    QTest::mouseClick(f.computeButton, Qt::LeftButton);
    ASSERT_EQ(messages(), QStringList());
    ASSERT_EQ(f.windowTitle(), "Ready to project");
    EXPECT_FALSE(titles.contains("0%")) << "Project ran inside Compute";
    const QString output = "example-" + f.latitudeBox->text() + "-" + f.longitudeBox->text() + "-"
                           + f.scrollBox->text() + ".bmp";

    QCoreApplication::processEvents(); // the waiting click
    EXPECT_EQ(messages(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(pathOf(output))) << output.toStdString();
    EXPECT_EQ(titles.indexOf("0%"), titles.indexOf("Ready to project") + 1);
    EXPECT_EQ(f.windowTitle(), "100%");
}

} // namespace gyrelle::app::testing
