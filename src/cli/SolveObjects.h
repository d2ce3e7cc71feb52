#pragma once
// The objects "solve" reads: from the command line (named 1, 2, …) or from a
// file of lines "NAME TX TY RX RY", each with the texts of its positions, and
// the reading of a position text as a point on its image.
#include "calibration/SkyDirection.h"
#include "cli/SolveArguments.h"

#include <array>
#include <string>
#include <vector>

namespace gyrelle::cli {

struct TypedObject {
    std::string name;
    std::string label; // how messages name it: "2", or "M31 (stars.txt line 4)"
    // TX TY RX RY as typed.
    std::array<std::string, 4> texts;
};

// The objects of the command line, or of the file. A file line with a field
// count other than five, or a name used twice, fails naming the file and line.
std::vector<TypedObject> ReadObjects(const SolveArguments& arguments);

// An integer text ("1085", "+12") names a pixel and stands for its centre
// (1085.5); any other number ("1085.0", "1085.25", "1.1e3") is the point
// itself. A text that is no number fails as "object LABEL: texture x "TEXT" is
// not a number".
enum class PositionSide { Texture, Reference };
PixelPoint ReadPosition(const TypedObject& object, PositionSide side);

} // namespace gyrelle::cli
