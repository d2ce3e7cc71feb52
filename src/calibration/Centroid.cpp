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

struct Sample {
    long double x, y;
    double value;
};

// The sky under a star: level + slope along x + slope along y.
struct Plane {
    long double level = 0, alongX = 0, alongY = 0;
    long double at(long double x, long double y) const { return level + alongX * x + alongY * y; }
};

// Least squares over the samples, x and y taken from their mean (which keeps
// the normal equations well conditioned); a flat plane at the mean where the
// samples do not span two directions.
Plane fittedPlane(const std::vector<Sample>& samples)
{
    long double mx = 0, my = 0, mv = 0;
    for (const Sample& s : samples)
        mx += s.x, my += s.y, mv += s.value;
    const long double n = samples.size();
    mx /= n, my /= n, mv /= n;
    long double xx = 0, xy = 0, yy = 0, xv = 0, yv = 0;
    for (const Sample& s : samples) {
        const long double dx = s.x - mx, dy = s.y - my, dv = s.value - mv;
        xx += dx * dx, xy += dx * dy, yy += dy * dy, xv += dx * dv, yv += dy * dv;
    }
    const long double det = xx * yy - xy * xy;
    if (!(det > 1e-9L * (xx * yy)) || xx * yy == 0)
        return {mv, 0, 0};
    const long double bx = (xv * yy - yv * xy) / det;
    const long double by = (yv * xx - xv * xy) / det;
    return {mv - bx * mx - by * my, bx, by};
}

// The plane of the ring around the window, fitted twice: the second time
// without the ring's pixels well above the first plane (other stars, the
// wings of this one), so that they do not lift the sky.
Plane skyPlane(std::vector<Sample> ring)
{
    const Plane first = fittedPlane(ring);
    long double sum = 0;
    for (const Sample& s : ring) {
        const long double r = s.value - first.at(s.x, s.y);
        sum += r * r;
    }
    const long double limit = 2.5L * sqrtl(sum / ring.size());
    const auto above = [&](const Sample& s) { return s.value - first.at(s.x, s.y) > limit; };
    ring.erase(std::remove_if(ring.begin(), ring.end(), above), ring.end());
    return ring.size() >= 8 ? fittedPlane(ring) : first;
}

// Where the image is too small for a ring: the faintest pixel of the window.
Plane lowestOf(const std::vector<Sample>& window)
{
    if (window.empty())
        return {};
    return {std::min_element(window.begin(), window.end(), [](const Sample& a, const Sample& b) {
                return a.value < b.value;
            })->value,
            0, 0};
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

    std::vector<Sample> window, ring;
    for (int64_t row = firstRow; row <= lastRow; ++row)
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            const long double dx = column + 0.5L - at.x;
            const long double dy = row + 0.5L - at.y;
            const long double distance = sqrtl(dx * dx + dy * dy);
            if (distance > outer)
                continue;
            const int64_t wrapped = ((column % width) + width) % width;
            const double value = luminance(image.pixel(int32_t(wrapped), int32_t(row)));
            (distance <= radius ? window : ring).push_back({column + 0.5L, row + 0.5L, value});
        }

    const Plane background = ring.size() >= 8 ? skyPlane(ring) : lowestOf(window);

    long double total = 0, sumX = 0, sumY = 0;
    for (const Sample& s : window) {
        const long double weight = s.value - background.at(s.x, s.y);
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
