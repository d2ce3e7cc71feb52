#pragma once
// The command line of "solve", checked for its shape: which options stand
// together, pairs of numbers, equal counts. The position texts themselves are
// read by the command, which names the object whose text is bad.
#include "calibration/SkyDirection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle::cli {

struct SolveArguments {
    std::optional<int32_t> width;
    std::optional<std::string> textureFile;
    std::optional<std::string> referenceFile;
    // X1 Y1 X2 Y2 …, as typed; empty when the objects come from a file.
    std::vector<std::string> texture;
    std::vector<std::string> reference;
    std::optional<std::string> objectsFile;
    std::optional<long double> refineRadius; // pixels
    ReferenceGrid grid = ReferenceGrid::PixelCentre;
    bool json = false;
};

// The arguments after "solve". `help` is set instead of a result when -h or
// --help stands among them.
SolveArguments ParseSolveArguments(const std::vector<std::string>& args, bool& help);

} // namespace gyrelle::cli
