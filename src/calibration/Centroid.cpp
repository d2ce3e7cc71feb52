#include "calibration/Centroid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gyrelle {

namespace {

double luminance(Color c)
{
    return 0.2126 * red(c) + 0.7152 * green(c) + 0.0722 * blue(c);
}

struct Step {
    bool lit;
    PixelPoint point;
};

Step centroidStep(const Bitmap& image, PixelPoint at, long double radius)
{
    const long double outer = std::max(2 * radius, radius + 2);
    const int64_t width = image.width();
    const int64_t firstColumn = static_cast<int64_t>(floorl(at.x - outer));
    const int64_t lastColumn = static_cast<int64_t>(ceill(at.x + outer));
    const int64_t firstRow = std::max<int64_t>(0, static_cast<int64_t>(floorl(at.y - outer)));
    const int64_t lastRow = std::min<int64_t>(image.height() - 1, static_cast<int64_t>(ceill(at.y + outer)));

    struct Sample {
        long double x, y;
        double value;
    };
    std::vector<Sample> window;
    std::vector<double> ring;
    for (int64_t row = firstRow; row <= lastRow; ++row)
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            const long double dx = column + 0.5L - at.x;
            const long double dy = row + 0.5L - at.y;
            const long double distance = sqrtl(dx * dx + dy * dy);
            if (distance > outer)
                continue;
            const int64_t wrapped = ((column % width) + width) % width;
            const double value = luminance(image.pixel(int32_t(wrapped), int32_t(row)));
            if (distance <= radius)
                window.push_back({column + 0.5L, row + 0.5L, value});
            else
                ring.push_back(value);
        }

    double background;
    if (ring.size() >= 5) {
        const auto middle = ring.begin() + std::ptrdiff_t(ring.size() / 2);
        std::nth_element(ring.begin(), middle, ring.end());
        background = *middle;
    } else {
        background = window.empty() ? 0 : std::min_element(window.begin(), window.end(), [](auto& a, auto& b) {
                                              return a.value < b.value;
                                          })->value;
    }

    long double total = 0, sumX = 0, sumY = 0;
    for (const Sample& s : window) {
        const long double weight = s.value - background;
        if (weight <= 0)
            continue;
        total += weight;
        sumX += weight * s.x;
        sumY += weight * s.y;
    }
    if (total <= 0)
        return {false, at};
    return {true, {sumX / total, sumY / total}};
}

} // namespace

CentroidResult BrightnessCentroid(const Bitmap& image, PixelPoint start, const CentroidOptions& options)
{
    const long double width = image.width();
    const auto wrapped = [&](PixelPoint p) {
        p.x = fmodl(p.x, width);
        if (p.x < 0)
            p.x += width;
        if (p.x >= width)
            p.x = 0;
        return p;
    };
    PixelPoint at = start;
    if (image.width() <= 0 || image.height() <= 0)
        return {CentroidResult::Status::NoLight, at};
    for (int step = 0; step < options.maxSteps; ++step) {
        const Step next = centroidStep(image, at, options.radius);
        if (!next.lit)
            return {CentroidResult::Status::NoLight, wrapped(at)};
        const long double moved = hypotl(next.point.x - at.x, next.point.y - at.y);
        at = next.point;
        if (hypotl(at.x - start.x, at.y - start.y) > 2 * options.radius)
            return {CentroidResult::Status::Wandered, wrapped(at)};
        if (moved < options.tolerance)
            return {CentroidResult::Status::Settled, wrapped(at)};
    }
    return {CentroidResult::Status::Unsettled, wrapped(at)};
}

} // namespace gyrelle
