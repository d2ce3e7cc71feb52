#include "cli/CliRun.h"

#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliUsage.h"
#include "platform/Exceptions.h"

#include <istream>
#include <new>
#include <ostream>

namespace gyrelle::cli {

namespace {

int usageError(CliStreams& io, const std::string& problem)
{
    io.err << kProgramName << ": " << problem << "\n\n" << UsageText();
    io.err.flush();
    return kUsageError;
}

int failure(CliStreams& io, const std::string& message)
{
    io.out.flush();
    io.err << kProgramName << ": " << message << '\n';
    io.err.flush();
    return kFailure;
}

template <typename Arguments, typename Parse, typename Run>
int runCommand(const std::vector<std::string>& rest, CliStreams& io, Parse parse, Run run)
{
    bool help = false;
    const Arguments arguments = parse(rest, help);
    if (help) {
        io.out << UsageText();
        return kSuccess;
    }
    run(arguments, io);
    io.out.flush();
    return io.out ? kSuccess : failure(io, EWriteError().message());
}

} // namespace

int RunCli(const std::vector<std::string>& args, CliStreams& io)
{
    try {
        if (args.empty())
            throw UsageError("missing command");
        const std::string& command = args.front();
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (command == "-h" || command == "--help") {
            io.out << UsageText();
            return kSuccess;
        }
        if (command == "--version") {
            io.out << VersionText() << '\n';
            return kSuccess;
        }
        if (command == "project")
            return runCommand<ProjectArguments>(rest, io, ParseProjectArguments, RunProject);
        if (command == "compute")
            return runCommand<ComputeArguments>(rest, io, ParseComputeArguments, RunCompute);
        if (command == "map")
            return runCommand<MapArguments>(rest, io, ParseMapArguments, RunMap);
        if (command == "solve")
            return runCommand<SolveArguments>(rest, io, ParseSolveArguments, RunSolve);
        throw UsageError("unknown command \"" + command + "\"");
    } catch (const UsageError& e) {
        return usageError(io, e.what());
    } catch (const Exception& e) {
        return failure(io, e.message());
    } catch (const std::bad_alloc&) {
        return failure(io, EOutOfMemory().message());
    }
}

} // namespace gyrelle::cli
