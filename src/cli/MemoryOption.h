#pragma once
// --memory SIZE: the memory budget of "project", as people write sizes.
#include <cstdint>
#include <string>

namespace gyrelle::cli {

// Decimal digits with an optional unit of powers of 1024: K, M, G or T (any
// case, "iB" or "B" after it allowed: 512M, 2G, 1.5GiB); a whole number of
// bytes without one. Fractions only with a unit. Anything else, 0 or beyond
// 2^64 − 1 bytes is a UsageError.
uint64_t ParseMemorySize(const std::string& text);

} // namespace gyrelle::cli
