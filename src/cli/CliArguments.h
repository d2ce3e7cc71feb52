#pragma once
// The command line of each command, checked for its shape only: what the
// commands themselves read (angle texts, position texts, files) is handed on
// as given, so that a bad value fails with the very message the window shows.
#include "platform/SkyFrame.h"
#include "projection/filters/FilterKind.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace gyrelle::cli {

// A command line of the wrong shape; the front end answers with the usage.
class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The largest texture "project" decodes unless --max-pixels says otherwise:
// 2^30 pixels, a 32768 × 32768 square or more than any 45000 × 22500 sky.
inline constexpr uint64_t kDefaultMaxPixels = uint64_t(1) << 30;

struct ProjectArguments {
    std::string texture;
    std::string latitude;
    std::string longitude;
    std::string scroll;
    // --from/--to in place of the angles; without --from, the texture's own.
    std::optional<SkyFrame> fromFrame;
    std::optional<SkyFrame> toFrame;
    std::optional<std::string> output;
    FilterKind filter = FilterKind::Nearest;
    // The output size as typed; checked by the command, before any work.
    std::optional<std::string> size;  // --size WxH
    std::optional<std::string> width; // --width W
    std::optional<std::string> compression; // as given; read for the output's kind
    uint64_t maxPixels = kDefaultMaxPixels; // 0: no limit
    std::optional<std::string> memory;      // --memory SIZE, as typed
    std::optional<std::string> tempDir;     // --temp-dir FOLDER
    // Cube map and dome frame outputs, as typed; read by FormOptions.h.
    std::optional<std::string> cube, cubeLayout, cubePreset, cubeUp;
    std::optional<std::string> dome, fov, tilt, azimuth;
    std::optional<std::string> textureCube; // LAYOUT[:PRESET[:UP]]
    std::optional<int64_t> healpixNside; // --healpix NSIDE: a HEALPix map as the output
    bool nested = false;                 // --nested: its pixels in NESTED order
};

struct ComputeArguments {
    std::optional<int32_t> width;
    std::optional<std::string> textureFile;
    // X1 Y1 X2 Y2: the first object, then the second, as the boxes hold them.
    std::array<std::string, 4> texture;
    std::array<std::string, 4> reference;
};

struct MapArguments {
    int32_t width = 0;
    std::string latitude;
    std::string longitude;
    std::string scroll;
    std::optional<SkyFrame> fromFrame; // both or neither, in place of the angles
    std::optional<SkyFrame> toFrame;
};

// "frames FROM TO": the angles between two named frames.
struct FramesArguments {
    SkyFrame from = SkyFrame::Equatorial;
    SkyFrame to = SkyFrame::Equatorial;
};

struct PatternArguments {
    int32_t width = 2048;
    std::string output = "pattern.png";
};

// Each takes the arguments after the command's name. `help` is set instead of
// a result when -h or --help stands among them.
ProjectArguments ParseProjectArguments(const std::vector<std::string>& args, bool& help);
ComputeArguments ParseComputeArguments(const std::vector<std::string>& args, bool& help);
MapArguments ParseMapArguments(const std::vector<std::string>& args, bool& help);
FramesArguments ParseFramesArguments(const std::vector<std::string>& args, bool& help);

// A frame by name; an unknown one is a usage error that lists the names.
SkyFrame ParseSkyFrame(const std::string& name);

PatternArguments ParsePatternArguments(const std::vector<std::string>& args, bool& help);

// --healpix NSIDE (nullptr when absent) and --nested into `a`, checked
// against each other and against --size and --width (HealpixOptions.cpp).
void ParseHealpixOptions(const std::string* nside, bool nested, ProjectArguments& a);

// Whether an output name ends in .fits (or .fit, .fts), any case.
bool IsFitsName(const std::string& fileName);

// A filter by name; an unknown one is a usage error that lists the names.
FilterKind ParseFilter(const std::string& name);

// A width in pixels: decimal digits only, 0 … 2147483647.
int32_t ParseWidth(const std::string& text);
// A pixel count for --max-pixels: decimal digits only, 0 … 2^64 − 1.
uint64_t ParseMaxPixels(const std::string& text);

} // namespace gyrelle::cli
