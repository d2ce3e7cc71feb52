#pragma once
// Runs the front end in-process with captured streams, in a fresh working
// folder of its own (the window's test fixture, so the window can run beside it).
#include "app/WindowFixture.h"
#include "cli/CliRun.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace gyrelle::cli::testing {

using gyrelle::app::MainWindow;

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

inline CliResult RunCliWith(const std::vector<std::string>& args, const std::string& input = {},
                            bool terminal = false)
{
    std::istringstream in(input);
    std::ostringstream out, err;
    CliStreams io{in, out, err, terminal};
    const int status = RunCli(args, io);
    return {status, out.str(), err.str()};
}

inline std::string FileBytes(const std::string& name)
{
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline bool FileExists(const std::string& name)
{
    return std::ifstream(name).good();
}

// The command line beside the window, in the window's working folder.
using CliTest = gyrelle::app::testing::WindowTest;

} // namespace gyrelle::cli::testing
