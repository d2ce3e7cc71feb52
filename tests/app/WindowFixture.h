#pragma once
// A window started in a fresh working folder of its own, with the error boxes
// recorded instead of shown.
#include "app/ErrorBox.h"
#include "app/MainWindow.h"
#include "platform/Bitmap.h"

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}
inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << " x " << s.height();
}

namespace gyrelle::app::testing {

// The executable's name, cut at its first ".", all but the first letter in lower case.
inline const char* kTitle = "test_app";

struct RecordedBox {
    QWidget* parent;
    QString title;
    QString text;
};

class RecordingPresenter : public ErrorPresenter {
public:
    explicit RecordingPresenter(std::vector<RecordedBox>& boxes) : boxes_(boxes) {}
    void present(QWidget* parent, const QString& title, const QString& text) override
    {
        boxes_.push_back({parent, title, text});
    }

private:
    std::vector<RecordedBox>& boxes_;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        previousFolder_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
        previousPresenter_ = SetErrorPresenter(std::make_unique<RecordingPresenter>(boxes));
    }

    void TearDown() override
    {
        form.reset();
        SetErrorPresenter(std::move(previousPresenter_));
        QDir::setCurrent(previousFolder_);
    }

    // Full path of a file in the working folder, as the dialog gives it.
    QString pathOf(const QString& name) const { return QDir(folder_.path()).absoluteFilePath(name); }

    void writeBitmap(const QString& name, int32_t width, int32_t height, Color colour = rgb(10, 20, 30))
    {
        gyrelle::Bitmap::filled(width, height, 24, colour).save(QFile::encodeName(pathOf(name)).toStdString());
    }

    void writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The usual start: a 64-wide texture and a 48-wide reference image.
    void writeStartFiles()
    {
        writeBitmap("example.bmp", 64, 32, rgb(200, 0, 0));
        writeBitmap("reference.bmp", 48, 24, rgb(0, 0, 200));
    }

    // The window reads its separator from the locale; a test decides its own.
    MainWindow& open()
    {
        form = std::make_unique<MainWindow>();
        form->decimalSeparator = separator;
        return *form;
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const RecordedBox& box : boxes)
            texts << box.text;
        return texts;
    }

    std::vector<RecordedBox> boxes;
    std::unique_ptr<MainWindow> form;
    gyrelle::DecimalSeparator separator; // "."

private:
    QTemporaryDir folder_;
    QString previousFolder_;
    std::unique_ptr<ErrorPresenter> previousPresenter_;
};

// The window under a decimal comma, which the start texts of the angle boxes
// ("27,1") are written for.
class CommaWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        separator = gyrelle::DecimalSeparator(",");
    }
};

// Everything the commands read or the user sees, but the two name boxes.
inline QStringList StateOf(const MainWindow& f)
{
    QStringList s;
    s << "textureWidth=" + QString::number(f.textureWidth) << "fileName=" + f.textureDialog.fileName
      << "caption=" + f.windowTitle();
    for (const PictureArea* a : {f.texturePicture, f.outputPicture, f.referencePicture, f.zoomPicture})
        s << a->objectName() + "=" + QString::number(a->picture().width()) + "x"
                 + QString::number(a->picture().height()) + (a->isHidden() ? " hidden" : " shown");
    for (const QLineEdit* e : {f.latitudeBox, f.longitudeBox, f.scrollBox, f.textureObject1X, f.textureObject1Y, f.textureObject2X, f.textureObject2Y, f.referenceObject1X,
                               f.referenceObject1Y, f.referenceObject2X, f.referenceObject2Y})
        s << e->objectName() + "=" + e->text();
    for (const TextLabel* l : {f.latitudeLabel, f.longitudeLabel, f.scrollLabel, f.distanceLabel, f.distanceTitle})
        s << l->objectName() + "=" + l->text() + (l->isHidden() ? " hidden" : " shown");
    return s;
}

} // namespace gyrelle::app::testing
