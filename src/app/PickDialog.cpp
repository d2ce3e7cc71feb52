/*
 * Shows two images in tabs, magnified, and turns a left click into a position refined to a
 * fraction of a pixel. A PickView maps the mouse position to the centre of an image pixel and
 * hands it to onPick, which the dialog binds to pick(); pick() refines the point, stores it for
 * that side and gives it back to the view as the mark. Points stay in image coordinates and are
 * multiplied by the zoom only for drawing and scrolling. Views and dialog refer to the caller's
 * bitmaps without copying them, so those must outlive the dialog.
 */
#include "app/PickDialog.h"

#include "app/PictureDrawing.h"
#include "commands/SolveCommand.h"
#include "platform/Bitmap.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace gyrelle::app {

namespace {
// A star is a few pixels across; this radius holds it and little else.
constexpr double kDefaultRadius = 4;

QString pointText(PixelPoint p, const DecimalSeparator& separator)
{
    return QString::fromStdString(PositionText(p.x, separator) + "  " + PositionText(p.y, separator));
}
} // namespace

PickView::PickView(QWidget* parent, const gyrelle::Bitmap& image) : QWidget(parent), image_(image)
{
    // paintEvent() fills the whole exposed rectangle itself, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setZoom(1);
}

void PickView::setZoom(int zoom)
{
    // paintEvent() and mousePressEvent() divide by the zoom, so it must not fall below 1.
    zoom_ = std::max(zoom, 1);
    resize(image_.width() * zoom_, image_.height() * zoom_);
    update();
}

void PickView::setMark(std::optional<PixelPoint> point)
{
    mark_ = point;
    update();
}

QPointF PickView::viewPoint(PixelPoint point) const
{
    return {double(point.x) * zoom_, double(point.y) * zoom_};
}

void PickView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The division rounds down and a pixel may be cut at either end, hence the 2 extra below. At
    // zoom 4, an exposed part 6 wide from x = 3 touches image columns 0 to 2, and 6 / 4 + 2 gives
    // those 3.
    const QRect shown = event->rect();
    // The image pixels under the exposed part, whole.
    const QRect source(shown.left() / zoom_, shown.top() / zoom_, shown.width() / zoom_ + 2,
                       shown.height() / zoom_ + 2);
    painter.fillRect(shown, Qt::black);
    // Clipping to the image trims only the right and bottom here, so the unclipped top-left of
    // source is still where the part belongs.
    const QImage part = DrawBitmapPart(image_, source, zoom_);
    if (!part.isNull())
        painter.drawImage(QPoint(source.left() * zoom_, source.top() * zoom_), part);
    if (mark_) {
        const QPointF at = viewPoint(*mark_);
        painter.setPen(QPen(QColor(0, 255, 0), 1));
        // Four strokes leave a gap round the point so that the star stays visible. At zoom 2 the
        // arm is 8, and each stroke runs from 16 to 4 view pixels off the point.
        const double arm = 6 + zoom_;
        painter.drawLine(QPointF(at.x() - 2 * arm, at.y()), QPointF(at.x() - arm / 2, at.y()));
        painter.drawLine(QPointF(at.x() + arm / 2, at.y()), QPointF(at.x() + 2 * arm, at.y()));
        painter.drawLine(QPointF(at.x(), at.y() - 2 * arm), QPointF(at.x(), at.y() - arm / 2));
        painter.drawLine(QPointF(at.x(), at.y() + arm / 2), QPointF(at.x(), at.y() + 2 * arm));
    }
}

void PickView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !onPick)
        return;
    const QPoint at = event->position().toPoint();
    const int64_t column = at.x() / zoom_, row = at.y() / zoom_;
    // toPoint() rounds, so a press on the very edge can land one past the last pixel.
    if (column < 0 || row < 0 || column >= image_.width() || row >= image_.height())
        return;
    onPick(pixelCentre(column, row));
}

PickDialog::PickDialog(QWidget* parent, int object, const gyrelle::Bitmap& texture,
                       const gyrelle::Bitmap& reference, std::array<std::optional<PixelPoint>, 2> start,
                       gyrelle::DecimalSeparator separator)
    : QDialog(parent), separator_(std::move(separator))
{
    setObjectName(QStringLiteral("pickDialog"));
    setWindowTitle(QStringLiteral("Pick object %1").arg(object));
    resize(900, 600);

    tabs = new QTabWidget(this);
    const gyrelle::Bitmap* images[2] = {&texture, &reference};
    const QString names[2] = {QStringLiteral("Texture"), QStringLiteral("Reference")};
    // The index is also the PickSide value, texture 0 and reference 1; sides_, start and picked_
    // all share this order.
    for (size_t i = 0; i < 2; ++i) {
        Side& s = sides_[i];
        s.image = images[i];
        s.scroll = new QScrollArea(tabs);
        s.scroll->setBackgroundRole(QPalette::Dark);
        s.view = new PickView(s.scroll, *images[i]);
        s.scroll->setWidget(s.view);
        const PickSide side = i == 0 ? PickSide::Texture : PickSide::Reference;
        // The side is captured by value because the handler outlives this loop.
        s.view->onPick = [this, side](PixelPoint p) { pick(side, p); };
        tabs->addTab(s.scroll, names[i]);
    }

    zoomBox = new QComboBox(this);
    for (int zoom : {1, 2, 4, 8, 16})
        zoomBox->addItem(QStringLiteral("%1 \u00d7").arg(zoom), zoom);
    // Entry 1 is zoom 2. No handler is connected yet, so the loop at the end of the constructor
    // passes this zoom to the views.
    zoomBox->setCurrentIndex(1);
    radiusBox = new QDoubleSpinBox(this);
    radiusBox->setRange(1, 50);
    radiusBox->setDecimals(1);
    radiusBox->setValue(kDefaultRadius);
    radiusBox->setSuffix(QStringLiteral(" px"));
    radiusBox->setToolTip(QStringLiteral("the star's brightness centroid is taken within this radius"));
    status = new QLabel(QStringLiteral("Click the object on each image."), this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Cancel does not clear picked_, so a caller has to check the dialog's result before using
    // picked().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Zoom"), this));
    bar->addWidget(zoomBox);
    bar->addWidget(new QLabel(QStringLiteral("Centroid radius"), this));
    bar->addWidget(radiusBox);
    bar->addWidget(status, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(bar);
    layout->addWidget(buttons);

    // Both sides follow the one zoom box, the hidden tab included.
    auto applyZoom = [this] {
        for (Side& s : sides_) {
            // Keep the middle of the view where it was.
            const QScrollBar* h = s.scroll->horizontalScrollBar();
            const QScrollBar* v = s.scroll->verticalScrollBar();
            const int oldZoom = s.view->zoom();
            // The middle is taken in image coordinates, before setZoom() changes the view's size.
            // With the bar at 300, a viewport 800 wide and zoom 2 it is (300 + 400) / 2 = 350,
            // which zoom 4 then centres at 1400.
            const PixelPoint middle{(h->value() + s.scroll->viewport()->width() / 2.0L) / oldZoom,
                                    (v->value() + s.scroll->viewport()->height() / 2.0L) / oldZoom};
            s.view->setZoom(zoomBox->currentData().toInt());
            centreOn(s, middle);
        }
    };
    connect(zoomBox, &QComboBox::currentIndexChanged, this, applyZoom);
    for (size_t i = 0; i < 2; ++i) {
        sides_[i].view->setZoom(zoomBox->currentData().toInt());
        // A start position is only marked and scrolled to, not stored in picked_: a side left
        // without a click reports nothing, and its boxes keep their text.
        if (start[i]) {
            sides_[i].view->setMark(start[i]);
            // Scrolling needs the viewport's size, known once shown.
            QMetaObject::invokeMethod(this, [this, i, p = *start[i]] { centreOn(sides_[i], p); },
                                      Qt::QueuedConnection);
        }
    }
}

void PickDialog::centreOn(Side& side, PixelPoint point)
{
    // Margins of half the viewport leave the middle as the only place that satisfies
    // ensureVisible(); near the image's edge the scroll bars stop earlier.
    const QPointF at = side.view->viewPoint(point);
    side.scroll->ensureVisible(int(at.x()), int(at.y()), side.scroll->viewport()->width() / 2,
                               side.scroll->viewport()->height() / 2);
}

void PickDialog::pick(PickSide side, PixelPoint clicked)
{
    Side& s = sides_[size_t(side)];
    const QString where = side == PickSide::Texture ? QStringLiteral("texture") : QStringLiteral("reference");
    try {
        // The radius is read at each click, so changing it does not move a point already picked.
        // RefinePick() reports failure by an exception, handled below.
        const PixelPoint refined = RefinePick(*s.image, clicked, radiusBox->value(), separator_);
        picked_[size_t(side)] = refined;
        s.view->setMark(refined);
        status->setText(QStringLiteral("%1: %2").arg(where, pointText(refined, separator_)));
    } catch (const std::exception& e) {
        // A click beside any light keeps the pixel clicked.
        picked_[size_t(side)] = clicked;
        // The click still counts as a pick: the mark and picked() take the unrefined point, and
        // the status adds the reason in brackets.
        s.view->setMark(clicked);
        status->setText(QStringLiteral("%1: %2 (%3)").arg(where, pointText(clicked, separator_), QString::fromUtf8(e.what())));
    }
}

} // namespace gyrelle::app
