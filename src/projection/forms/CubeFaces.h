#pragma once
// Cube maps: six square faces, each the view of the output sky through one
// face of a cube around the observer. The one statement of which direction
// each face pixel shows.
//
// Engine axes. A cube map is looked up with a direction in the engine's
// axes, X, Y and Z; the face of the largest component is read. Every
// convention named here reads the faces alike (OpenGL, Vulkan, KTX and
// Direct3D share the table): face pixel (u, v) of an N × N face, u columns
// from the left and v rows from the top of the image, has a = 2u / N − 1
// and b = 2v / N − 1 and looks along
//      +X: ( 1, −b, −a)     −X: (−1, −b,  a)
//      +Y: ( a,  1,  b)     −Y: ( a, −1, −b)
//      +Z: ( a, −b,  1)     −Z: (−a, −b, −1)
// (the image's top row is the texture coordinate t = 0 as the file is
// loaded), so the faces of +X, −X, +Z and −Z have engine +Y up, +Y's face
// has −Z up and −Y's face +Z up.
//
// Where the sky goes in the engine's axes is what the conventions differ in
// (OutputSky.h gives the output sky's frame, +Z its north pole):
//   opengl (gl, vulkan, ktx)  right-handed. --cube-up z (its default): the
//       engine's axes are the sky's. --cube-up y: north is +Y, the middle
//       of the output (sky +X) is −Z, where a right-handed camera looks,
//       and sky +Y is −X.
//   lh (unity, directx, d3d)  the left-handed y-up convention most game
//       engines share, camera looking along +Z with +X to its right.
//       --cube-up y (its default): north is +Y, the middle of the output is
//       +Z and 90° to its right (sky −Y) is +X; each face image is then the
//       view from inside, upright on the horizon faces. --cube-up z: north
//       is +Z, the middle of the output +X, its right +Y.
// A left-handed convention mirrors the sky (its axes are not a turn of the
// sky's): that is what makes its faces read right in a left-handed engine.
#include "projection/forms/FormMapping.h"
#include "projection/forms/OutputSky.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gyrelle {

enum class CubeFace : uint8_t { PosX, NegX, PosY, NegY, PosZ, NegZ };
inline constexpr std::array<CubeFace, 6> kCubeFaces{CubeFace::PosX, CubeFace::NegX, CubeFace::PosY,
                                                     CubeFace::NegY, CubeFace::PosZ, CubeFace::NegZ};

enum class CubeHandedness : uint8_t { Right, Left };
enum class CubeUp : uint8_t { Z, Y };

struct CubePreset {
    std::string_view name;
    CubeHandedness handedness;
    CubeUp defaultUp;
    std::array<std::string_view, 6> faceNames; // in the order of kCubeFaces
};

// The presets by name (aliases included), for the command line and the window.
std::span<const CubePreset> CubePresets();
std::optional<CubePreset> CubePresetNamed(std::string_view name);
// The names a user may give, aliases included, for messages.
std::string CubePresetNameList();

// How the faces sit in the files written.
enum class CubeLayout : uint8_t {
    Separate, // six files, <stem>-<face>.<extension>
    Row,      // one image 6N × N: +X −X +Y −Y +Z −Z from the left
    Column,   // one image N × 6N: the same from the top
    Grid3x2,  // 3N × 2N: +X −X +Y on the top row, −Y +Z −Z below
    Cross,    // 4N × 3N: +Y over +Z; −X +Z +X −Z across the middle; −Y under +Z
};

std::optional<CubeLayout> CubeLayoutNamed(std::string_view name); // separate, 6x1, 1x6, 3x2, cross
std::string_view CubeLayoutName(CubeLayout layout);
std::string CubeLayoutNameList();

// The layout's image in faces across and down (Separate: 1 × 1, six times).
struct CellCount {
    int32_t across, down;
};
CellCount CubeLayoutCells(CubeLayout layout);
// The face in cell (column, row) of the layout, nothing for an empty cell.
std::optional<CubeFace> CubeLayoutFace(CubeLayout layout, int32_t column, int32_t row);

// The engine's axes for a convention: engine = m × sky, entries 0 and ±1.
struct CubeFrame {
    CubeHandedness handedness = CubeHandedness::Right;
    CubeUp up = CubeUp::Z;

    Vec3 engineOfSky(Vec3 sky) const;
    Vec3 skyOfEngine(Vec3 engine) const;
};

// The engine direction (not of unit length) of face position (a, b), each
// in [−1, 1], and its derivatives along a and b.
struct FaceAxes {
    Vec3 centre, alongA, alongB;
};
const FaceAxes& FaceAxesOf(CubeFace face);

// Where an engine direction lands: its face and (a, b) on it.
struct FacePosition {
    CubeFace face;
    double a, b;
};
FacePosition FaceOfDirection(Vec3 engine);

// One face of N × N as a picture of the output sky.
class CubeFacePicture final : public PixelDirections {
public:
    CubeFacePicture(CubeFrame frame, CubeFace face, int32_t size) : frame_(frame), face_(face), size_(size) {}
    int32_t width() const override { return size_; }
    int32_t rows() const override { return size_; }
    SkyPoint at(double ox, double oy) const override;
    // A face's middle pixel spans 90° / N, as an equirectangular grid 4N wide does.
    SkyGrid equivalentGrid() const override { return {4 * size_, 2 * size_}; }
    bool linearRow(double oy, Vec3& start, Vec3& step, Vec3& down) const override;

private:
    CubeFrame frame_;
    CubeFace face_;
    int32_t size_;
};

} // namespace gyrelle
