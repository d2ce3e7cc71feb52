// gyrelle-cli: the window's commands for scripts and batch work.
#include "cli/CliRun.h"

#include <csignal>
#include <malloc.h>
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
    // Compressed pieces, filtered rows and other blocks of up to a few MiB
    // are made and dropped by the hundred. Left to its defaults the allocator hands such
    // blocks back to the system as they are freed and takes them again for
    // the next one, each time faulting in and zeroing fresh pages; kept, they
    // are reused. Pictures themselves (above the mapping threshold) still
    // come from and go back to the system whole.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const std::vector<std::string> args(argv + 1, argv + argc);
    gyrelle::cli::CliStreams io{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
    return gyrelle::cli::RunCli(args, io);
}
