#pragma once
// The commands of the front end. Each runs the very command the window
// runs and throws the platform's exception where that command fails.
#include "cli/CliArguments.h"
#include "cli/CliRun.h"
#include "commands/DecimalSeparator.h"
#include "cli/SolveArguments.h"

namespace gyrelle::cli {

// Scripts must not depend on the user's locale: numbers on the command line
// and in the results always use ".".
inline const DecimalSeparator kCommandLineSeparator{};

void RunProject(const ProjectArguments& arguments, CliStreams& io);
void RunCompute(const ComputeArguments& arguments, CliStreams& io);
// Returns the exit status: failed lines are reported on their own lines, and
// only a run in which every line failed is a failure.
int RunMap(const MapArguments& arguments, CliStreams& io);
// The angles (and the matrix) of the rotation between two named frames.
void RunFrames(const FramesArguments& arguments, CliStreams& io);
// Not one of the window's: the angles in closed form from two or more objects.
void RunSolve(const SolveArguments& arguments, CliStreams& io);
// An equirectangular test pattern to turn into cube faces or dome frames.
void RunPattern(const PatternArguments& arguments, CliStreams& io);

} // namespace gyrelle::cli
