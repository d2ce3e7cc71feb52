#pragma once
// The standard error box, shown through a replaceable presenter so that the
// window can be driven by tests without a modal box blocking them.
#include <QString>

#include <memory>
#include <string>

class QWidget;

namespace gyrelle::app {

class ErrorPresenter {
public:
    virtual ~ErrorPresenter() = default;
    // Shows the box and returns once the user has dismissed it.
    virtual void present(QWidget* parent, const QString& title, const QString& text) = 0;
};

// A message box with the critical icon and one OK button.
class MessageBoxPresenter : public ErrorPresenter {
public:
    void present(QWidget* parent, const QString& title, const QString& text) override;
};

ErrorPresenter& CurrentErrorPresenter();
// Installs another presenter and hands back the one it replaces.
std::unique_ptr<ErrorPresenter> SetErrorPresenter(std::unique_ptr<ErrorPresenter> presenter);

// Shows an exception's message the way the application does for every
// handler: the "." rule on the text, the executable's name as the title.
void ShowErrorBox(QWidget* parent, const std::string& message);

} // namespace gyrelle::app
