#pragma once
// Positions picked with the mouse are refined to a fraction of a pixel, but
// a position box holds the pixel it lies in, which is what "Compute" reads.
// The fraction is kept beside the box and stands for it as long as the box
// still holds the text the pick wrote; a box typed over is read as typed.
#include "calibration/SkyDirection.h"

#include <QString>

#include <array>
#include <optional>

namespace gyrelle::app {

enum class PickSide { Texture, Reference };

class PickedPositions {
public:
    // The box texts the pick writes for a point: the pixel holding it.
    static std::array<QString, 2> boxTexts(PixelPoint point);

    void remember(int object, PickSide side, PixelPoint point);

    // The refined point, if the boxes still hold `x` and `y` as the pick wrote them.
    std::optional<PixelPoint> point(int object, PickSide side, const QString& x, const QString& y) const;

private:
    struct Entry {
        PixelPoint point;
        std::array<QString, 2> texts;
    };
    std::array<std::array<std::optional<Entry>, 2>, 2> entries_; // [object − 1][side]
};

} // namespace gyrelle::app
