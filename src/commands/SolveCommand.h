#pragma once
// "Solve" for both front ends: the rotation that carries two or more objects
// from their reference positions onto their texture positions, in closed form,
// to a small fraction of a pixel at any texture size; with each position first
// moved to its star's brightness centroid when asked. Texts are read and
// written with the front end's own decimal separator; messages name the
// object and the image.
#include "calibration/Rotation.h"
#include "calibration/SkyDirection.h"
#include "commands/DecimalSeparator.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle {

struct SolveObject {
    std::string name;
    std::string label; // how messages name it: "2", or "M31 (stars.txt line 4)"
    PixelPoint texture;
    PixelPoint reference;
    std::array<std::string, 4> texts; // TX TY RX RY as typed, or as refined
};

// The largest centroid radius, the window's picker's too: a star is far
// smaller, and each step reads some 13 R² pixels per position, up to 100
// steps for each of the two images of each object (at 500, two objects took
// 90 s; at 100, 7 s; at 50, about 1 s).
inline constexpr long double kMaxRefineRadius = 50;

// A position text as a coordinate: an integer text ("1085", "+12") names a
// pixel and stands for its centre (1085.5); any other number ("1085.0",
// "1085.25", "1.1e3") is the point itself, pixel k covering [k, k + 1).
// EConvertError for a text that is no number.
long double PositionValue(const std::string& text, const DecimalSeparator& separator);

// An object from its four texts, its positions read (texture x, y, then
// reference x, y). A text that is no number fails as
// "object LABEL: reference x "TEXT" is not a number".
SolveObject ReadSolveObject(std::string name, std::string label, const std::array<std::string, 4>& texts,
                            const DecimalSeparator& separator);

// The objects of a file of lines "NAME TX TY RX RY" ("#" starts a comment,
// blank lines are skipped). The whole file is read before any position: a
// line with a field count other than five or a name used twice fails first,
// naming the file and line ("stars.txt line 3: ..."); then the positions, as
// ReadSolveObject, the object labelled "NAME (FILE line N)".
// A line longer than kMaxObjectsLine bytes fails as soon as it is seen
// ("stars.txt line 3 is longer than 65536 bytes"), before the rest is read.
std::vector<SolveObject> ReadObjectsFile(const std::string& fileName, const DecimalSeparator& separator);
inline constexpr size_t kMaxObjectsLine = 64 << 10;

// A coordinate with a fixed number of decimals, as solve writes its numbers
// (one that rounds to zero without its sign).
std::string FixedText(long double value, int decimals, const DecimalSeparator& separator);

// A refined position's coordinate: three decimals.
inline std::string PositionText(long double value, const DecimalSeparator& separator)
{
    return FixedText(value, 3, separator);
}

struct SolveRequest {
    int32_t width = 0; // the texture's
    std::vector<SolveObject> objects;
    // Refining moves every position to the brightness centroid within this
    // many pixels in its own image; it needs both pictures, the reference as
    // wide as the texture.
    std::optional<long double> refineRadius;
    const Picture* texture = nullptr;
    const Picture* reference = nullptr;
    std::string referenceName; // how messages name the reference image
    // Which direction a position stands for (SkyDirection.h): the default
    // counts both images on one grid, pixel k's centre at k + 1/2.
    ReferenceGrid grid = ReferenceGrid::PixelCentre;
    DecimalSeparator separator;
};

struct SolveAnswer {
    RotationAngles angles; // the values of the three texts below
    // Six decimals, written with the request's separator: latitude in
    // −90 … 90, longitude and scroll in 0 … 360 (360 excluded).
    std::string latitude;
    std::string longitude;
    std::string scroll;
    std::string rms; // six decimals, texture pixels
    // Per object, in texture pixels at the equator, under the angles as
    // written (those "Project" will be given).
    std::vector<long double> residuals;
    // The objects as solved: refined points and their texts when refining.
    std::vector<SolveObject> objects;
};

// What can be told from the positions alone, in the order the command
// meets it: a texture under 4 pixels wide, fewer than two objects, a
// position outside its image. SolveAngles makes these checks first too; a
// front end that loads the pictures only for refining calls this before
// loading them.
void CheckSolveRequest(const SolveRequest& request);

// The angles, refined first when asked. Fails with the platform's Exception:
// the checks above; a reference of another width than the texture; a
// centroid that finds no light, does not settle or wanders off (naming the
// object and the image); objects that fix no unique rotation.
SolveAnswer SolveAngles(const SolveRequest& request);

// One picked point moved to its star's brightness centroid within `radius`
// pixels (above 0, at most kMaxRefineRadius). Fails with a message saying
// why: no light above the background, a centroid that does not settle, or
// one drawn more than twice the radius away (a brighter object nearby).
PixelPoint RefinePick(const Bitmap& image, PixelPoint clicked, long double radius,
                      const DecimalSeparator& separator);

} // namespace gyrelle
