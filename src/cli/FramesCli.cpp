// "frames": the angles between two named sky frames, so that users can see
// what Compute or solve should find on such a pair of skies, and paste them.
#include "calibration/FrameRotation.h"
#include "cli/CliCommands.h"
#include "commands/FrameAngles.h"

#include <cstdio>
#include <ostream>

namespace gyrelle::cli {

void RunFrames(const FramesArguments& a, CliStreams& io)
{
    // The texts project and map take for --from/--to: they read back as the
    // very angles.
    const AngleTexts angles = FrameAngleTexts(a.from, a.to, kCommandLineSeparator);
    io.out << angles.latitude << ' ' << angles.longitude << ' ' << angles.scroll << '\n';
    // The rotation in the frames' own coordinates: column j is `to`'s axis j
    // in `from`'s coordinates.
    const Rotation r = frameRotation(a.from, a.to);
    for (const auto& row : r.m) {
        char line[128];
        std::snprintf(line, sizeof line, "%+.17Lf %+.17Lf %+.17Lf\n", row[0], row[1], row[2]);
        io.out << line;
    }
}

} // namespace gyrelle::cli
