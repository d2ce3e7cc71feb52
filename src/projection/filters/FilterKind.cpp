/*
 * Turns filter kinds into their command-line names and back through one table, which both
 * directions share.
 */
#include "projection/filters/FilterKind.h"

#include <array>

namespace gyrelle {

namespace {
// Indexed by the enumerator's value, so it must keep FilterKind's order: "lanczos5" at 4 is
// Lanczos5.
constexpr std::array<std::string_view, 6> kNames = {"nearest", "bilinear", "bicubic", "lanczos3", "lanczos5", "area"};
}

std::span<const std::string_view> FilterNames() { return kNames; }

std::optional<FilterKind> FilterNamed(std::string_view name)
{
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return FilterKind(i);
    return std::nullopt;
}

std::string_view FilterName(FilterKind kind) { return kNames[size_t(kind)]; }

} // namespace gyrelle
