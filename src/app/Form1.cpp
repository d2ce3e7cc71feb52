#include "app/Form1.h"

#include "app/HandlerGuard.h"
#include "platform/DecimalSeparator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

namespace gyrelle::app {

namespace {
// Fixed border with a system menu and a minimise box, no maximise box.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
    | Qt::MSWindowsFixedSizeDialogHint;
} // namespace

QString TForm1::InitialCaption()
{
    return QStringLiteral("Gyrelle " GYRELLE_VERSION " \u2014 by the Gyrelle developers");
}

TForm1::TForm1(QWidget* parent) : QWidget(parent, kWindowFlags)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(InitialCaption());

    // The design font, else one of the same widths (the labels and boxes were
    // laid out for it), else the system's own sans-serif.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);
    setAutoFillBackground(true); // the palette's window colour, like a button face

    // The window as designed; the start-up steps size and centre it.
    setFixedSize(1016, 256);
    move(750, 629);

    CreateComponents();
    ConnectHandlers();
    RunGuarded(this, [this] { FormCreate(); });
}

void TForm1::ConnectHandlers()
{
    auto onClick = [this](QPushButton* button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
    };
    onClick(Button1, &TForm1::Button1Click);
    onClick(Button2, &TForm1::Button2Click);
    onClick(Button3, &TForm1::Button3Click);

    auto onMouse = [this](void (TForm1::*handler)(Qt::MouseButton, Qt::KeyboardModifiers, int, int)) {
        return [this, handler](QMouseEvent* event) {
            const QPoint at = event->position().toPoint(); // relative to Ima_fish
            RunGuarded(this, [&] { (this->*handler)(event->button(), event->modifiers(), at.x(), at.y()); });
        };
    };
    Ima_fish->onMouseDown = onMouse(&TForm1::Ima_fishMouseDown);
    Ima_fish->onMouseUp = onMouse(&TForm1::Ima_fishMouseUp);

    // The dialog guards this handler itself, so that its error box lies over the dialog.
    OpenPictureDialog1.OnCanClose = [this](const QString& name, bool& canClose) {
        OpenPictureDialog1CanClose(name, canClose);
    };
}

void TForm1::setCaption(const QString& text)
{
    if (windowTitle() == text)
        return;
    setWindowTitle(text);
    // The long commands never return to the event loop while they run; this
    // lets the new title reach the title bar while keys and clicks wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::Refresh()
{
    repaint();
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        RunGuarded(this, [] { gyrelle::ReadDecimalSeparatorFromLocale(); });
    QWidget::changeEvent(event);
}

} // namespace gyrelle::app
