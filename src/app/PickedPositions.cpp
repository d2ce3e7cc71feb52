/*
 * Keeps the latest pick per object and side together with its box texts, and returns it only while
 * both texts still match.
 */
#include "app/PickedPositions.h"

#include <cmath>

namespace gyrelle::app {

std::array<QString, 2> PickedPositions::boxTexts(PixelPoint point)
{
    return {QString::number(static_cast<long long>(std::floor(point.x))),
            QString::number(static_cast<long long>(std::floor(point.y)))};
}

void PickedPositions::remember(int object, PickSide side, PixelPoint point)
{
    // Objects are numbered 1 and 2, the array from 0.
    entries_[size_t(object - 1)][size_t(side)] = Entry{point, boxTexts(point)};
}

std::optional<PixelPoint> PickedPositions::point(int object, PickSide side, const QString& x,
                                                 const QString& y) const
{
    const std::optional<Entry>& e = entries_[size_t(object - 1)][size_t(side)];
    // Texts are compared exactly: "012" does not match "12".
    if (!e || e->texts[0] != x || e->texts[1] != y)
        return std::nullopt;
    return e->point;
}

} // namespace gyrelle::app
