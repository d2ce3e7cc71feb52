#pragma once
// The three commands of the front end. Each runs the very command the window
// runs and throws the platform's exception where that command fails.
#include "cli/CliArguments.h"
#include "cli/CliRun.h"
#include "commands/DecimalSeparator.h"

namespace gyrelle::cli {

// Scripts must not depend on the user's locale: numbers on the command line
// and in the results always use ".".
inline const DecimalSeparator kScriptSeparator{};

void RunProject(const ProjectArguments& arguments, CliStreams& io);
void RunCompute(const ComputeArguments& arguments, CliStreams& io);
void RunMap(const MapArguments& arguments, CliStreams& io);

} // namespace gyrelle::cli
