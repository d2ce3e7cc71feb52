/*
 * Turns positions on a cube's faces into sky directions and back, and looks up naming presets and
 * face layouts. Constant tables hold the conventions, and the functions read them by name, enum
 * value or cell. A face position becomes a direction in engine axes through the face table, then a
 * CubeFrame turns it into sky axes; FaceOfDirection goes the other way within engine axes.
 */
#include "projection/forms/CubeFaces.h"

#include <cmath>

namespace gyrelle {

namespace {

constexpr std::array<std::string_view, 6> kAxisNames{"px", "nx", "py", "ny", "pz", "nz"};

constexpr CubePreset kPresets[] = {
    {"opengl", CubeHandedness::Right, CubeUp::Z, kAxisNames},
    {"gl", CubeHandedness::Right, CubeUp::Z, kAxisNames},
    {"vulkan", CubeHandedness::Right, CubeUp::Z, kAxisNames},
    {"ktx", CubeHandedness::Right, CubeUp::Z, kAxisNames},
    {"lh", CubeHandedness::Left, CubeUp::Y, kAxisNames},
    {"unity", CubeHandedness::Left, CubeUp::Y, kAxisNames},
    {"directx", CubeHandedness::Left, CubeUp::Y, kAxisNames},
    {"d3d", CubeHandedness::Left, CubeUp::Y, kAxisNames},
};

// The face table of CubeFaces.h: the direction at (a, b) is centre + a alongA + b alongB.
constexpr FaceAxes kFaceAxes[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  // +X
    {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // −X
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    // +Y
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // −Y
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   // +Z
    {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}, // −Z
};

// The array has room for the largest layout, 4 by 3. Shorter lists are filled up with 0, which is
// also a valid face, so only the first across × down entries may be read.
struct LayoutCells {
    CubeLayout layout;
    std::string_view name;
    CellCount cells;
    // Faces by cell, row by row; −1 for an empty cell.
    std::array<int8_t, 12> faces;
};

constexpr LayoutCells kLayouts[] = {
    {CubeLayout::Separate, "separate", {1, 1}, {0}},
    {CubeLayout::Row, "6x1", {6, 1}, {0, 1, 2, 3, 4, 5}},
    {CubeLayout::Column, "1x6", {1, 6}, {0, 1, 2, 3, 4, 5}},
    {CubeLayout::Grid3x2, "3x2", {3, 2}, {0, 1, 2, 3, 4, 5}},
    {CubeLayout::Cross, "cross", {4, 3}, {-1, 2, -1, -1, 1, 4, 0, 5, -1, 3, -1, -1}},
};

const LayoutCells& cellsOf(CubeLayout layout)
{
    for (const LayoutCells& l : kLayouts)
        if (l.layout == layout) return l;
    return kLayouts[0];
}

} // namespace

std::span<const CubePreset> CubePresets() { return kPresets; }

std::optional<CubePreset> CubePresetNamed(std::string_view name)
{
    for (const CubePreset& p : kPresets)
        if (p.name == name) return p;
    return std::nullopt;
}

std::string CubePresetNameList()
{
    std::string names;
    for (const CubePreset& p : kPresets) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

std::optional<CubeLayout> CubeLayoutNamed(std::string_view name)
{
    for (const LayoutCells& l : kLayouts)
        if (l.name == name) return l.layout;
    return std::nullopt;
}

std::string_view CubeLayoutName(CubeLayout layout) { return cellsOf(layout).name; }

std::string CubeLayoutNameList()
{
    std::string names;
    for (const LayoutCells& l : kLayouts) names += (names.empty() ? "" : ", ") + std::string(l.name);
    return names;
}

CellCount CubeLayoutCells(CubeLayout layout) { return cellsOf(layout).cells; }

std::optional<CubeFace> CubeLayoutFace(CubeLayout layout, int32_t column, int32_t row)
{
    const LayoutCells& l = cellsOf(layout);
    // Tested before indexing, because a column too far right would otherwise land in the next row.
    // In the cross, column 2 of row 1 is entry 1 × 4 + 2 = 6, face 0.
    if (column < 0 || row < 0 || column >= l.cells.across || row >= l.cells.down) return std::nullopt;
    const int8_t f = l.faces[size_t(row * l.cells.across + column)];
    if (f < 0) return std::nullopt;
    return CubeFace(f);
}

Vec3 CubeFrame::engineOfSky(Vec3 c) const
{
    if (handedness == CubeHandedness::Right)
        return up == CubeUp::Z ? c : Vec3{-c.y, c.z, -c.x};
    return up == CubeUp::Z ? Vec3{c.x, -c.y, c.z} : Vec3{-c.y, c.z, c.x};
}

// Exact inverse of engineOfSky, case by case; a change to one needs the matching change in the
// other. Both only swap axes and flip signs, so lengths are kept and offsets convert like
// directions.
Vec3 CubeFrame::skyOfEngine(Vec3 e) const
{
    if (handedness == CubeHandedness::Right)
        return up == CubeUp::Z ? e : Vec3{-e.z, -e.x, e.y};
    return up == CubeUp::Z ? Vec3{e.x, -e.y, e.z} : Vec3{e.z, -e.x, e.y};
}

const FaceAxes& FaceAxesOf(CubeFace face) { return kFaceAxes[size_t(face)]; }

// The component of largest magnitude picks the face, with ties going to x, then y. The direction
// need not have unit length but must not be zero. For (2, -1, 0.5) the face is PosX, the point on
// its plane is (1, -0.5, 0.25), and so a = -0.25 and b = 0.5.
FacePosition FaceOfDirection(Vec3 e)
{
    const double ax = std::fabs(e.x), ay = std::fabs(e.y), az = std::fabs(e.z);
    CubeFace face;
    if (ax >= ay && ax >= az)
        face = e.x >= 0 ? CubeFace::PosX : CubeFace::NegX;
    else if (ay >= az)
        face = e.y >= 0 ? CubeFace::PosY : CubeFace::NegY;
    else
        face = e.z >= 0 ? CubeFace::PosZ : CubeFace::NegZ;
    const FaceAxes& f = kFaceAxes[size_t(face)];
    // On the face's plane the direction's component along its centre is 1.
    const Vec3 onFace = (1 / dot(e, f.centre)) * e;
    return {face, dot(onFace, f.alongA), dot(onFace, f.alongB)};
}

SkyPoint CubeFacePicture::at(double ox, double oy) const
{
    const FaceAxes& f = kFaceAxes[size_t(face_)];
    const double step = 2.0 / size_;
    // Maps 0 … size_ pixels to -1 … 1 across the face: with size_ 4, a pixel centre at 0.5 gives
    // -0.75.
    const double a = ox * step - 1, b = oy * step - 1;
    const Vec3 g = f.centre + a * f.alongA + b * f.alongB;
    return Normalised(frame_.skyOfEngine(g), frame_.skyOfEngine(step * f.alongA),
                      frame_.skyOfEngine(step * f.alongB));
}

// Before normalising, the direction is linear in ox, so a row is start + ox × step, with start at
// the face's left edge (a = -1). The vectors are left unnormalised, as scaling them would break
// that; down is the change per output row.
bool CubeFacePicture::linearRow(double oy, Vec3& start, Vec3& step, Vec3& down) const
{
    const FaceAxes& f = kFaceAxes[size_t(face_)];
    const double unit = 2.0 / size_;
    start = frame_.skyOfEngine(f.centre - f.alongA + (oy * unit - 1) * f.alongB);
    step = frame_.skyOfEngine(unit * f.alongA);
    down = frame_.skyOfEngine(unit * f.alongB);
    return true;
}

} // namespace gyrelle
