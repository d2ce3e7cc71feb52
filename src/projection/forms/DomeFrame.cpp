#include "projection/forms/DomeFrame.h"

#include <algorithm>
#include <cmath>

namespace gyrelle {

namespace {
constexpr double kDegree = 3.141592653589793 / 180;
}

DomeFramePicture::DomeFramePicture(const DomeView& view)
    : size_(view.size), halfFov_(view.fov * kDegree / 2)
{
    // The front on the horizon, `azimuth` to the right of the sky's +X: the
    // right of a viewer facing +X with the pole up is −Y.
    const double a = view.azimuth * kDegree, t = view.tilt * kDegree;
    const Vec3 north{0, 0, 1};
    const Vec3 ahead{std::cos(a), -std::sin(a), 0};
    right_ = cross(ahead, north);
    zenith_ = std::cos(t) * north + std::sin(t) * ahead;
    front_ = std::cos(t) * ahead - std::sin(t) * north;
}

SkyPoint DomeFramePicture::at(double ox, double oy) const
{
    // (p, q) in [−1, 1] over the frame, q down: towards the front.
    // The direction as direction() has it, to the last bit: a filter that
    // averages takes its centres from here.
    const double step = 2.0 / size_;
    const double p = ox * step - 1, q = oy * step - 1;
    const double r = std::sqrt(p * p + q * q);
    const double theta = r * halfFov_;
    double s, c;
    ::sincos(theta, &s, &c);
    // d = cos θ zenith + (sin θ / r)(p right + q front), θ = r halfFov.
    double k, dk; // sin θ / r and its derivative along r
    if (r < 1e-9) {
        k = halfFov_;
        dk = 0;
    } else {
        k = s / r;
        dk = (halfFov_ * c * r - s) / (r * r);
    }
    const Vec3 across = p * right_ + q * front_;
    const Vec3 at = c * zenith_ + k * across;
    // d/dp = −sin θ halfFov (p / r) zenith + dk (p / r) across + k right, and
    // the same along q with front.
    const double pr = r < 1e-9 ? 0 : p / r, qr = r < 1e-9 ? 0 : q / r;
    const Vec3 alongP = (-s * halfFov_ * pr) * zenith_ + (dk * pr) * across + k * right_;
    const Vec3 alongQ = (-s * halfFov_ * qr) * zenith_ + (dk * qr) * across + k * front_;
    return {at, step * alongP, step * alongQ};
}

Vec3 DomeFramePicture::direction(double ox, double oy) const
{
    // Every pixel of a frame asks for this: p and q lie within [−1, 1], where
    // a plain root cannot overflow and hypot's care costs as much as the
    // rest; sine and cosine come from one call.
    const double step = 2.0 / size_;
    const double p = ox * step - 1, q = oy * step - 1;
    const double r = std::sqrt(p * p + q * q);
    const double theta = r * halfFov_;
    double s, c;
    ::sincos(theta, &s, &c);
    const double k = r < 1e-9 ? halfFov_ : s / r;
    return c * zenith_ + k * (p * right_ + q * front_);
}

SkyGrid DomeFramePicture::equivalentGrid() const
{
    const double width = std::max(1.0, std::round(3.141592653589793 * size_ / halfFov_));
    const int32_t w = int32_t(std::min(width, 2147483646.0));
    return {w, std::max(1, w / 2)};
}

bool DomeFramePicture::inside(int32_t x, int32_t y) const
{
    const double step = 2.0 / size_;
    const double p = (x + 0.5) * step - 1, q = (y + 0.5) * step - 1;
    return p * p + q * q <= 1.0;
}

void DomeFramePicture::insideColumns(int32_t y, int32_t& first, int32_t& end) const
{
    const double step = 2.0 / size_;
    const double q = (y + 0.5) * step - 1;
    const double half = q * q <= 1 ? std::sqrt(1 - q * q) : -1;
    // Columns whose centres p = (x + ½) step − 1 satisfy |p| ≤ half, checked
    // by inside() at the ends so that the two never disagree.
    first = std::clamp(int32_t(std::floor((1 - half) / step - 0.5)) - 1, 0, size_);
    end = std::clamp(int32_t(std::ceil((1 + half) / step - 0.5)) + 1, 0, size_);
    while (first < end && !inside(first, y)) ++first;
    while (end > first && !inside(end - 1, y)) --end;
}

} // namespace gyrelle
