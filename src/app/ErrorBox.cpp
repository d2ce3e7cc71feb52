#include "app/ErrorBox.h"

#include "platform/ErrorBoxText.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>

namespace gyrelle::app {

void MessageBoxPresenter::present(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

namespace {
std::unique_ptr<ErrorPresenter>& presenterSlot()
{
    static std::unique_ptr<ErrorPresenter> slot = std::make_unique<MessageBoxPresenter>();
    return slot;
}
} // namespace

ErrorPresenter& CurrentErrorPresenter()
{
    return *presenterSlot();
}

std::unique_ptr<ErrorPresenter> SetErrorPresenter(std::unique_ptr<ErrorPresenter> presenter)
{
    if (!presenter)
        presenter = std::make_unique<MessageBoxPresenter>();
    std::swap(presenterSlot(), presenter);
    return presenter;
}

void ShowErrorBox(QWidget* parent, const std::string& message)
{
    // The executable's path as the system spells it, so that the title follows
    // the file name even when it is not valid UTF-8.
    const QByteArray exe = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QString title = QString::fromStdString(ApplicationTitle(exe.toStdString()));
    const QString text = QString::fromStdString(ErrorBoxText(message));
    CurrentErrorPresenter().present(parent, title, text);
}

} // namespace gyrelle::app
