#pragma once
// --size WxH and --width W of "project": the output size, checked before the
// texture is read, so that a size that cannot be made fails at once and
// nothing is written.
#include "cli/CliArguments.h"
#include "projection/filters/FilteredBitmap.h"

#include <cstdint>
#include <optional>
#include <string>

namespace gyrelle::cli {

// The size asked for, or nothing when neither option is given. A size that
// is not two whole numbers of 1 … 2147483647 is a UsageError (exit status 2);
// one beyond the pixel limit or needing more memory than there is raises an
// Exception (exit status 1) saying which.
std::optional<OutputSize> RequestedOutputSize(const ProjectArguments& arguments);

} // namespace gyrelle::cli
