#pragma once
// A window started in a fresh working folder of its own, with the error boxes
// recorded instead of shown.
#include "app/ErrorBox.h"
#include "app/Form1.h"
#include "platform/Bitmap.h"
#include "platform/DecimalSeparator.h"

#include <QDir>
#include <QFile>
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

    TForm1& open()
    {
        form = std::make_unique<TForm1>();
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
    std::unique_ptr<TForm1> form;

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
        previousSeparator_ = gyrelle::DecimalSeparator();
        gyrelle::SetDecimalSeparator(",");
    }
    void TearDown() override
    {
        gyrelle::SetDecimalSeparator(previousSeparator_);
        WindowTest::TearDown();
    }

private:
    std::string previousSeparator_;
};

// Everything the commands read or the user sees, but the two name boxes.
inline QStringList StateOf(const TForm1& f)
{
    QStringList s;
    s << "TexWidth=" + QString::number(f.TexWidth) << "FileName=" + f.OpenPictureDialog1.FileName
      << "caption=" + f.windowTitle();
    for (const PictureArea* a : {f.Ima_cyl, f.Ima_fish, f.Ima_ref, f.Ima_zoom})
        s << a->objectName() + "=" + QString::number(a->picture().width()) + "x"
                 + QString::number(a->picture().height()) + (a->isHidden() ? " hidden" : " shown");
    for (const QLineEdit* e : {f.BegX, f.EndX, f.Edit3, f.Edit4, f.Edit5, f.Edit6, f.Edit7, f.Edit8,
                               f.Edit9, f.Edit10, f.Edit11})
        s << e->objectName() + "=" + e->text();
    for (const TextLabel* l : {f.Label1, f.Label2, f.Label3, f.Label4, f.Label5})
        s << l->objectName() + "=" + l->text() + (l->isHidden() ? " hidden" : " shown");
    return s;
}

} // namespace gyrelle::app::testing
