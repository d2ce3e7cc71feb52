#pragma once
// Picks one object's positions with the mouse: the texture and the reference
// image at full resolution (or magnified), one tab each, opened on the
// positions the boxes hold. A click on a star takes it to the star's
// brightness centroid, to a fraction of a pixel.
#include "app/PickedPositions.h"
#include "calibration/SkyDirection.h"
#include "commands/DecimalSeparator.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QScrollArea;
class QTabWidget;

namespace gyrelle {
class Bitmap;
}

namespace gyrelle::app {

// One image at a whole zoom factor; only the part in view is drawn, so a 16k
// sky costs no more than a small one.
class PickView : public QWidget {
    Q_OBJECT
public:
    PickView(QWidget* parent, const gyrelle::Bitmap& image);

    void setZoom(int zoom);
    int zoom() const { return zoom_; }
    void setMark(std::optional<PixelPoint> point);
    // Where a point of the image lies on the view.
    QPointF viewPoint(PixelPoint point) const;

    // Told the image point under a left click (the clicked pixel's centre).
    std::function<void(PixelPoint)> onPick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const gyrelle::Bitmap& image_;
    int zoom_ = 1;
    std::optional<PixelPoint> mark_;
};

class PickDialog : public QDialog {
    Q_OBJECT
public:
    // `start` holds the positions the boxes name, texture then reference.
    PickDialog(QWidget* parent, int object, const gyrelle::Bitmap& texture, const gyrelle::Bitmap& reference,
               std::array<std::optional<PixelPoint>, 2> start, gyrelle::DecimalSeparator separator);

    // Takes a click at an image point on one side, as a click on its view does.
    void pick(PickSide side, PixelPoint clicked);

    // The refined positions picked, per side; nothing where no click was made.
    const std::array<std::optional<PixelPoint>, 2>& picked() const { return picked_; }

    QTabWidget* tabs = nullptr;
    QComboBox* zoomBox = nullptr;
    QDoubleSpinBox* radiusBox = nullptr; // the centroid's radius, pixels
    QLabel* status = nullptr;

private:
    struct Side {
        const gyrelle::Bitmap* image;
        PickView* view;
        QScrollArea* scroll;
    };
    void centreOn(Side& side, PixelPoint point);

    std::array<Side, 2> sides_{};
    gyrelle::DecimalSeparator separator_; // the window's, for the messages' numbers
    std::array<std::optional<PixelPoint>, 2> picked_;
};

} // namespace gyrelle::app
