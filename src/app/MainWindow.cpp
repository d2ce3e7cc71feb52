#include "app/MainWindow.h"

#include "app/HandlerGuard.h"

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

QString MainWindow::initialCaption()
{
    return QStringLiteral("Gyrelle " GYRELLE_VERSION " \u2014 by the Gyrelle developers");
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, kWindowFlags)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(initialCaption());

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

    createControls();
    createMenu();
    connectHandlers();
    RunGuarded(this, [this] { startUp(); });
}

void MainWindow::connectHandlers()
{
    auto onClick = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { runCommand(handler); });
    };
    onClick(projectButton, &MainWindow::project);
    onClick(textureButton, &MainWindow::chooseTexture);
    onClick(computeButton, &MainWindow::compute);

    auto onMouse = [this](void (MainWindow::*handler)(Qt::MouseButton, Qt::KeyboardModifiers, int, int)) {
        return [this, handler](QMouseEvent* event) {
            const QPoint at = event->position().toPoint(); // relative to outputPicture
            RunGuarded(this, [&] { (this->*handler)(event->button(), event->modifiers(), at.x(), at.y()); });
        };
    };
    outputPicture->onMouseDown = onMouse(&MainWindow::showReferenceCrop);
    outputPicture->onMouseUp = onMouse(&MainWindow::showOutputCrop);

    // The dialog guards this handler itself, so that its error box lies over the dialog.
    textureDialog.onConfirm = [this](const QString& name, bool& canClose) {
        loadChosenTexture(name, canClose);
    };
    referenceDialog.fileName = QStringLiteral("reference.bmp");
    referenceDialog.onConfirm = [this](const QString& name, bool&) { openReference(name); };
}

void MainWindow::runCommand(void (MainWindow::*handler)())
{
    runCommand([this, handler] { (this->*handler)(); });
}

void MainWindow::runCommand(const std::function<void()>& handler)
{
    // The long commands let the title bar repaint while they work, and
    // whatever is delivered then must not start a second command inside the
    // first: a click that gets through waits until the running one has ended,
    // then runs on what that one left in the boxes.
    if (commandRunning_) {
        QMetaObject::invokeMethod(this, [this, handler] { runCommand(handler); }, Qt::QueuedConnection);
        return;
    }
    commandRunning_ = true;
    RunGuarded(this, handler);
    commandRunning_ = false;
}

void MainWindow::setCaption(const QString& text)
{
    if (windowTitle() == text)
        return;
    setWindowTitle(text);
    // The long commands never return to the event loop while they run; this
    // lets the new title reach the title bar while keys and clicks wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::repaintNow()
{
    repaint();
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        RunGuarded(this, [this] { decimalSeparator = gyrelle::LocaleDecimalSeparator(); });
    QWidget::changeEvent(event);
}

} // namespace gyrelle::app
