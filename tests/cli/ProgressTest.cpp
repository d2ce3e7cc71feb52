// Progress on standard error: drawn on a terminal, nothing anywhere else.
#include "CliFixture.h"

#include "cli/ProgressBar.h"
#include "platform/Bitmap.h"

namespace gyrelle::cli::testing {
namespace {

TEST(ProgressLine, TurnsTheCaptionsPercentageIntoABar)
{
    EXPECT_EQ(ProgressLine("0%"), "[..............................]   0%");
    EXPECT_EQ(ProgressLine("50%"), "[###############...............]  50%");
    EXPECT_EQ(ProgressLine("First pass:100%"), "First pass [##############################] 100%");
    EXPECT_EQ(ProgressLine("Second pass"), "Second pass");
}

class Progress : public CliTest {};

TEST_F(Progress, ProjectDrawsOnATerminalOnly)
{
    // At W = 200 the last column's caption is 100% (99.5 rounds to even).
    Bitmap::filled(200, 100, 24, rgb(1, 2, 3)).save("sky.bmp");
    const std::vector<std::string> args = {"project", "sky.bmp", "--lat", "1", "--lon", "2", "--scroll", "3"};

    const CliResult piped = RunCliWith(args, "", false);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");

    const CliResult terminal = RunCliWith(args, "", true);
    EXPECT_EQ(terminal.status, 0);
    EXPECT_EQ(terminal.out, piped.out); // results never mix with progress
    EXPECT_NE(terminal.err.find("\r[..............................]   0%"), std::string::npos);
    EXPECT_NE(terminal.err.find("\r[##############################] 100%"), std::string::npos);
    // The line is wiped at the end, so the prompt comes back clean.
    std::string wipe(ProgressLine("100%").size() + 2, ' ');
    wipe.front() = wipe.back() = '\r';
    EXPECT_EQ(terminal.err.substr(terminal.err.size() - wipe.size()), wipe);
}

TEST_F(Progress, ComputeShowsBothPassesAndAFailureEndsTheLineFirst)
{
    const std::vector<std::string> args = {"compute", "--width", "360", "--texture", "10", "20", "100", "50",
                                           "--reference", "200", "100", "30", "60"};
    const CliResult terminal = RunCliWith(args, "", true);
    EXPECT_EQ(terminal.status, 0);
    EXPECT_NE(terminal.err.find("First pass [#"), std::string::npos);
    EXPECT_NE(terminal.err.find("Second pass"), std::string::npos);
    EXPECT_EQ(RunCliWith(args, "", false).err, "");

    // A failure once the search has begun (at W = 3 the first mapping divides
    // by zero, after the first caption): the message starts on a clean line.
    const CliResult failed = RunCliWith({"compute", "--width", "3", "--texture", "2964", "1384", "669", "1269",
                                         "--reference", "1085", "1810", "1926", "554"},
                                        "", true);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("First pass [..............................]   0%"), std::string::npos);
    const std::string message = "gyrelle-cli: Division par zéro en virgule flottante\n";
    ASSERT_GE(failed.err.size(), message.size());
    EXPECT_EQ(failed.err.substr(failed.err.size() - message.size()), message);
    EXPECT_EQ(failed.err[failed.err.size() - message.size() - 1], '\r');
}

} // namespace
} // namespace gyrelle::cli::testing
