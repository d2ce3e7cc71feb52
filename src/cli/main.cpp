// gyrelle-cli: the window's commands for scripts and batch work.
#include "cli/CliRun.h"

#include <csignal>
#include <unistd.h>

#include <iostream>

int main(int argc, char** argv)
{
    // The streams are used in large blocks only; C stdio is never mixed in.
    std::ios::sync_with_stdio(false);
    // A closed pipe on standard output is a failed write, reported with exit
    // status 1, rather than a signal that ends the process unexplained.
    std::signal(SIGPIPE, SIG_IGN);
    std::cin.tie(nullptr);
    const std::vector<std::string> args(argv + 1, argv + argc);
    gyrelle::cli::CliStreams io{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
    return gyrelle::cli::RunCli(args, io);
}
