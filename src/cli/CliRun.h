#pragma once
// The command-line front end as a function over streams, so that it can run
// in-process (tests) as well as from main.
#include <iosfwd>
#include <string>
#include <vector>

namespace gyrelle::cli {

struct CliStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // Whether err is a terminal: only then is progress drawn on it.
    bool errIsTerminal = false;
};

// Exit status of the front end.
enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsageError = 2 };

// args excludes the program name. Never throws: failures become a message on
// err and the matching exit status.
int RunCli(const std::vector<std::string>& args, CliStreams& io);

} // namespace gyrelle::cli
