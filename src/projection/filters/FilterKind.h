#pragma once
// The ways an output pixel can take its colour from the texture.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gyrelle {

enum class FilterKind {
    Nearest,  // the one texture pixel under the output pixel
    Bilinear, // 2 × 2 texture pixels, weighted by distance
    Bicubic,  // 4 × 4, Keys' cubic convolution with a = −0.5
    Lanczos3, // 6 × 6, the windowed sinc of three lobes
    Lanczos5, // 10 × 10, the windowed sinc of five lobes, its blur matched to the output pixel's patch
    Area,     // the mean of the texture over the output pixel's footprint on the sphere
};

// The names the command line knows, in the order above.
std::span<const std::string_view> FilterNames();

std::optional<FilterKind> FilterNamed(std::string_view name);
std::string_view FilterName(FilterKind kind);

} // namespace gyrelle
