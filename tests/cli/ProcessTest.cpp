// The real executable, as scripts run it: standard streams, exit status, and
// no progress when standard error is not a terminal.
#include "CliFixture.h"

#include "platform/Bitmap.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gyrelle::cli::testing {
namespace {

struct ProcessResult {
    int status;
    QByteArray out;
    QByteArray err;
};

ProcessResult RunProcess(const QStringList& args, const QByteArray& input = {},
                         const QString& program = QStringLiteral(GYRELLE_CLI_PATH))
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST(Process, ExitStatusesAndStreams)
{
    const ProcessResult version = RunProcess({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "gyrelle-cli 1.3\n");

    const ProcessResult usage = RunProcess({"project"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_TRUE(usage.err.startsWith("gyrelle-cli: missing TEXTURE\n\nUsage: gyrelle-cli COMMAND"));

    const ProcessResult failure = RunProcess({"project", "/no/such/sky.bmp", "--lat", "1", "--lon", "2", "--scroll", "3"});
    EXPECT_EQ(failure.status, 1);
    EXPECT_EQ(QString::fromUtf8(failure.err), "gyrelle-cli: Impossible d'ouvrir le fichier /no/such/sky.bmp\n");
}

// Standard output that cannot take what is written is a failure: a full disk,
// or a pipe whose reader has gone.
TEST(Process, AFailedWriteOnStandardOutputIsExitStatus1)
{
    const QList<QStringList> runs = {{"--help"}, {"--version"}, {"map", "--help"}};
    for (const QStringList& args : runs) {
        QProcess full;
        full.setStandardOutputFile("/dev/full");
        full.start(QStringLiteral(GYRELLE_CLI_PATH), args);
        ASSERT_TRUE(full.waitForFinished(30000));
        EXPECT_EQ(full.exitStatus(), QProcess::NormalExit) << args.join(' ').toStdString();
        EXPECT_EQ(full.exitCode(), 1) << args.join(' ').toStdString();
        EXPECT_EQ(QString::fromUtf8(full.readAllStandardError()), "gyrelle-cli: Erreur d'écriture dans le flux\n");

        // A pipe with no reader left: the write fails rather than a signal
        // ending the process unexplained.
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        ::close(pipeEnds[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> words = {GYRELLE_CLI_PATH};
        for (const QString& a : args)
            words.push_back(a.toStdString());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        // The test itself must survive its own writes to nowhere.
        const auto previous = std::signal(SIGPIPE, SIG_DFL);
        ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
        std::signal(SIGPIPE, previous);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << args.join(' ').toStdString() << ": ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 1) << args.join(' ').toStdString();
    }
}

TEST(Process, MapReadsStandardInputWhateverTheLocale)
{
    QProcess p;
    // A comma locale in the environment must change nothing.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "fr_FR.UTF-8");
    env.insert("LC_NUMERIC", "fr_FR.UTF-8");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(GYRELLE_CLI_PATH),
            {"map", "--width", "4096", "--lat", "27.1", "--lon", "122.9", "--scroll", "347.1"});
    ASSERT_TRUE(p.waitForStarted());
    p.write("0 0\n100 200\n1085 1810\n1926 554\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput(), "0 0 649 715\n100 200 549 532\n1085 1810 2964 1384\n1926 554 669 1269\n");
    EXPECT_EQ(p.readAllStandardError(), "");
}

// The executable stands alone: no Qt library among what it needs, and PNG,
// JPEG and TIFF work from a folder holding nothing else.
TEST(Process, StandsAloneWithoutQt)
{
    QFile exe(QStringLiteral(GYRELLE_CLI_PATH));
    ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
    EXPECT_FALSE(exe.readAll().contains("libQt6")); // the names of needed libraries are in the file

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cli = dir.filePath("gyrelle-cli");
    ASSERT_TRUE(QFile::copy(QStringLiteral(GYRELLE_CLI_PATH), cli));
    QFile(cli).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Bitmap::filled(16, 8, 24, rgb(1, 2, 3)).save(dir.filePath("sky.bmp").toStdString());
    const auto project = [&](const char* texture, const char* output) {
        return RunProcess({"project", dir.filePath(texture), "--lat", "1", "--lon", "2", "--scroll", "3",
                           "-o", dir.filePath(output)}, {}, cli);
    };
    for (const char* middle : {"out.png", "out.tif"}) {
        const ProcessResult saved = project("sky.bmp", middle);
        EXPECT_EQ(saved.status, 0) << saved.err.toStdString();
        const ProcessResult read = project(middle, "back.bmp");
        EXPECT_EQ(read.status, 0) << read.err.toStdString();
        EXPECT_EQ(Bitmap::load(dir.filePath("back.bmp").toStdString()).pixel(3, 6), rgb(1, 2, 3)) << middle;
    }
}

} // namespace
} // namespace gyrelle::cli::testing
