// The actions beyond the 26 controls. The window keeps its controls, places
// and size, so these are reached where nothing else happens: a right press on
// the left half (the texture, or the compare crop over it) opens their menu,
// each has a shortcut the menu shows, and files dropped on the window open as
// the texture (left half) or the reference image (right half).
#include "app/MainWindow.h"

#include "app/HandlerGuard.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace gyrelle::app {

namespace {
// The left half: the texture and the compare crop (512 × 256 at the origin).
constexpr int kHalfWidth = 512;

// The one local file a drag carries, or an empty string.
QString droppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}
} // namespace

void MainWindow::createMenu()
{
    leftHalfMenu = new QMenu(this);
    leftHalfMenu->setObjectName(QStringLiteral("leftHalfMenu"));
    // Each action runs as a command, one at a time, through the guard. Its
    // shortcut works wherever the focus is in the window; none of them is a
    // key an edit box uses itself.
    auto add = [this](const char* name, const QString& text, const QKeySequence& keys,
                      std::function<void()> handler) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, handler] { runCommand(handler); });
        addAction(action); // the shortcut works while the menu is closed
        leftHalfMenu->addAction(action);
        return action;
    };
    add("openTextureAction", QStringLiteral("Open texture\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O),
        [this] { chooseTexture(); });
    add("replaceReferenceAction", QStringLiteral("Replace reference\u2026"), QKeySequence(Qt::CTRL | Qt::Key_R),
        [this] { chooseReference(); });
    leftHalfMenu->addSeparator();
    add("projectWithAction", QStringLiteral("Project with\u2026"), QKeySequence(Qt::CTRL | Qt::Key_P),
        [this] { projectWith(); });
    add("preciseAnglesAction", QStringLiteral("Precise angles\u2026"), QKeySequence(Qt::CTRL | Qt::Key_S),
        [this] { preciseAngles(); });
    leftHalfMenu->addSeparator();
    add("pickObject1Action", QStringLiteral("Pick object 1\u2026"), QKeySequence(Qt::CTRL | Qt::Key_1),
        [this] { pickObject(1); });
    add("pickObject2Action", QStringLiteral("Pick object 2\u2026"), QKeySequence(Qt::CTRL | Qt::Key_2),
        [this] { pickObject(2); });
    leftHalfMenu->addSeparator();
    add("showTextureAction", QStringLiteral("Show the texture"), QKeySequence(Qt::CTRL | Qt::Key_T),
        [this] { showTextureAgain(); });

    const QString hint = QStringLiteral("Right-click for more: open a PNG, TIFF or JPEG, project with a filter "
                                        "or size, precise angles, pick positions. Drop a file here to open it "
                                        "as the texture.");
    texturePicture->setToolTip(hint);
    zoomPicture->setToolTip(hint);
    setAcceptDrops(true);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The right half keeps what a press does there: the compare view.
    if (event->pos().x() >= kHalfWidth) {
        event->ignore();
        return;
    }
    event->accept();
    leftHalfMenu->popup(event->globalPos());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    const bool leftHalf = event->position().x() < kHalfWidth;
    // Queued, so that the drag's source is not kept waiting by the load.
    QMetaObject::invokeMethod(
        this,
        [this, file, leftHalf] {
            if (leftHalf)
                runCommand([this, file] { openTexture(file); });
            else
                runCommand([this, file] { openReference(file); });
        },
        Qt::QueuedConnection);
}

void MainWindow::showTextureAgain()
{
    // The compare crop lies over the texture and its angle labels until now.
    zoomPicture->hide();
}

} // namespace gyrelle::app
