/*
 * Runs one command line from its words to an exit status. RunCli picks the command by its first
 * word, and runCommand parses the rest, runs the command and ends in finish, which checks that the
 * output was written. Parsers and commands report trouble by throwing, and the handlers in RunCli
 * turn that into a message on err and a status of 1 or 2.
 */
#include "cli/CliRun.h"

#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliUsage.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"

#include <cstdio>
#include <istream>
#include <new>
#include <type_traits>
#include <ostream>

namespace gyrelle::cli {

namespace {

// The problem comes first and the whole usage text after it, all on err, so that out holds nothing
// but results.
int usageError(CliStreams& io, const std::string& problem)
{
    io.err << kProgramName << ": " << problem << "\n\n" << UsageText();
    io.err.flush();
    return kUsageError;
}

int failure(CliStreams& io, const std::string& message)
{
    // Flushed first so that results already printed come before the message when both streams
    // reach the same terminal.
    io.out.flush();
    io.err << kProgramName << ": " << message << '\n';
    io.err.flush();
    return kFailure;
}

// What was written to standard output must have arrived: a full disk or a
// closed pipe is a failure, whatever the command did.
int finish(CliStreams& io, int status)
{
    // Writes are buffered, so an error may show only at the flush; testing the stream before it
    // could miss a full disk.
    io.out.flush();
    return io.out ? status : failure(io, EWriteError().message());
}

// Arguments is named by the caller, as it cannot be deduced; Parse and Run are.
template <typename Arguments, typename Parse, typename Run>
int runCommand(const std::vector<std::string>& rest, CliStreams& io, Parse parse, Run run)
{
    bool help = false;
    const Arguments arguments = parse(rest, help);
    if (help) {
        io.out << UsageText();
        return finish(io, kSuccess);
    }
    // A command returning nothing has succeeded once it returns. RunMap returns its own status,
    // which is passed on if the output can be written.
    if constexpr (std::is_void_v<decltype(run(arguments, io))>) {
        run(arguments, io);
        return finish(io, kSuccess);
    } else {
        return finish(io, run(arguments, io));
    }
}

// 1610612736 bytes give "1.5 GiB". Just under 1 GiB rounds to "1024 MiB", and less than half a MiB
// to "0 MiB".
std::string sizeText(uint64_t bytes)
{
    char text[32];
    if (bytes >= (uint64_t(1) << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(uint64_t(1) << 30));
    else
        std::snprintf(text, sizeof text, "%.0f MiB", double(bytes) / double(uint64_t(1) << 20));
    return text;
}

std::string pixelLimitText(const EPixelLimit& e)
{
    return e.message() + "; --max-pixels N raises the limit (0 for none)";
}

std::string memoryText(const EPictureMemory& e)
{
    // A width of 0 means that the exception carries no dimensions, so the text names none.
    const std::string picture = e.width() != 0 ? "a picture of " + std::to_string(e.width()) + " × "
                                                     + std::to_string(e.height()) + " pixels"
                                               : "a copy of the picture";
    return e.message() + " (" + picture + " needs " + sizeText(e.needed()) + ", and only "
           + sizeText(e.available()) + " of memory is available)";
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
            return finish(io, kSuccess);
        }
        if (command == "--version") {
            io.out << VersionText() << '\n';
            return finish(io, kSuccess);
        }
        if (command == "project")
            return runCommand<ProjectArguments>(rest, io, ParseProjectArguments, RunProject);
        if (command == "compute")
            return runCommand<ComputeArguments>(rest, io, ParseComputeArguments, RunCompute);
        if (command == "map")
            return runCommand<MapArguments>(rest, io, ParseMapArguments, RunMap);
        if (command == "frames")
            return runCommand<FramesArguments>(rest, io, ParseFramesArguments, RunFrames);
        if (command == "pattern")
            return runCommand<PatternArguments>(rest, io, ParsePatternArguments, RunPattern);
        if (command == "solve")
            return runCommand<SolveArguments>(rest, io, ParseSolveArguments, RunSolve);
        throw UsageError("unknown command \"" + command + "\"");
    } catch (const UsageError& e) {
        return usageError(io, e.what());
    } catch (const EPixelLimit& e) {
        // Handlers are tried in order: those that add advice or sizes must stay ahead of the
        // general Exception.
        return failure(io, pixelLimitText(e));
    } catch (const EPictureMemory& e) {
        return failure(io, memoryText(e));
    } catch (const Exception& e) {
        return failure(io, e.message());
    } catch (const std::bad_alloc&) {
        return failure(io, EOutOfMemory().message());
    }
}

} // namespace gyrelle::cli
