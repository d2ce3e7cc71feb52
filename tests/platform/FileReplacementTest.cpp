// Replacing a file: the target is known writable before any work, and an
// interrupted save leaves the older file whole and nothing else.
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gyrelle;
using gyrelle::test::TempFolder;

namespace {

struct NamedTemporaries {
    NamedTemporaries() { allowUnnamedTemporaries(false); }
    ~NamedTemporaries() { allowUnnamedTemporaries(true); }
};

} // namespace

TEST(FileReplacement, AnUnwritableTargetFailsBeforeAnyWork)
{
    TempFolder dir;
    std::filesystem::create_directory(dir / "folder.bmp");
    ::mkfifo((dir / "fifo.bmp").c_str(), 0600);
    ::symlink("nowhere/x.bmp", (dir / "into-nothing.bmp").c_str());
    ::symlink("loop-b.bmp", (dir / "loop-a.bmp").c_str());
    ::symlink("loop-a.bmp", (dir / "loop-b.bmp").c_str());
    dir.write("read-only.bmp", {1, 2, 3});
    ::chmod((dir / "read-only.bmp").c_str(), 0444);
    std::vector<std::string> names = {"folder.bmp", "fifo.bmp", "none/out.bmp", "into-nothing.bmp", "loop-a.bmp"};
    if (::geteuid() != 0) // the super-user may write any file
        names.push_back("read-only.bmp");
    const std::vector<std::string> before = dir.entries();
    for (const std::string& name : names) {
        for (bool unnamed : {true, false}) {
            allowUnnamedTemporaries(unnamed);
            try {
                FileReplacement file(dir / name);
                ADD_FAILURE() << name << " was opened";
            } catch (const EFCreateError& e) {
                EXPECT_EQ(e.message(), "Impossible de créer le fichier " + (dir / name));
            }
        }
    }
    allowUnnamedTemporaries(true);
    EXPECT_EQ(dir.entries(), before);
}

TEST(FileReplacement, ADroppedOrFailedReplacementLeavesTheTargetAsItWas)
{
    TempFolder dir;
    const std::vector<uint8_t> older(300, 4);
    for (bool unnamed : {true, false}) {
        allowUnnamedTemporaries(unnamed);
        dir.write("out.bmp", older);
        { FileReplacement dropped(dir / "out.bmp"); }
        EXPECT_EQ(dir.read("out.bmp"), older);
        FileReplacement file(dir / "out.bmp");
        EXPECT_THROW(file.write([](FileSink& sink) {
            sink.write(reinterpret_cast<const uint8_t*>("BM"), 2);
            throw EInvalidFloatOperation();
        }), EInvalidFloatOperation);
        EXPECT_EQ(dir.read("out.bmp"), older);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bmp"}) << "unnamed " << unnamed;
    }
    allowUnnamedTemporaries(true);
}

// A save killed part-way, in a process of its own: the signal arrives while
// the new content is half written.
TEST(FileReplacement, AnInterruptedSaveLeavesOnlyTheOlderFile)
{
    struct Case {
        const char* what;
        bool unnamed;
        int signal;
    } cases[] = {
        {"named, SIGTERM", false, SIGTERM},
        {"named, SIGINT (Ctrl-C)", false, SIGINT},
        {"unnamed, SIGKILL (nothing can clean up)", true, SIGKILL},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::vector<uint8_t> older(1000, 3);
        dir.write("sky.bmp", older);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            allowUnnamedTemporaries(c.unnamed);
            try {
                FileReplacement file(dir / "sky.bmp");
                file.write([&](FileSink& sink) {
                    const std::vector<uint8_t> half(3 << 20, 9); // past the buffer, so it is on disk
                    sink.write(half.data(), half.size());
                    ::raise(c.signal);
                });
            } catch (...) {
            }
            ::_exit(0); // not reached when the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"sky.bmp"}) << c.what;
        EXPECT_EQ(dir.read("sky.bmp"), older) << c.what;
    }
}

TEST(FileReplacement, ASignalTheProcessIgnoresStaysIgnored)
{
    TempFolder dir;
    const NamedTemporaries named;
    const auto previous = std::signal(SIGTERM, SIG_IGN);
    writeFileAtomically(dir / "a.bmp", std::vector<uint8_t>{1, 2, 3});
    ::raise(SIGTERM); // still ignored: the test goes on
    std::signal(SIGTERM, previous);
    EXPECT_EQ(dir.read("a.bmp"), (std::vector<uint8_t>{1, 2, 3}));
}

// Pieces handed over together land as the same writes one by one would put
// them, whether gathered in the buffer (small ones) or handed to the system
// as they lie (more than one system call's worth of them), between writes
// and before an overwrite of bytes already out.
TEST(FileReplacement, PiecesLandAsWritesOneByOneWould)
{
    TempFolder dir;
    struct Case {
        const char* what;
        size_t pieces, pieceSize;
    } cases[] = {
        {"small pieces, gathered", 300, 7},
        {"row-sized pieces, more than one call's worth", 2500, 1500},
        {"one piece larger than the buffer", 1, (size_t(1) << 20) + 5},
        {"none", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> store(c.pieces * c.pieceSize);
        for (size_t i = 0; i < store.size(); ++i) store[i] = uint8_t(i * 31 + i / 251);
        // Laid out in the reverse order, as a bottom-up file's rows are
        // handed over, with an empty piece now and then.
        std::vector<FileSink::Piece> pieces;
        for (size_t p = c.pieces; p-- > 0;) {
            pieces.push_back({store.data() + p * c.pieceSize, c.pieceSize});
            if (p % 100 == 0) pieces.push_back({store.data(), 0});
        }
        const uint8_t head[] = {'h', 'e', 'a', 'd'};
        std::vector<uint8_t> want(head, head + 4);
        for (const FileSink::Piece& p : pieces) want.insert(want.end(), p.data, p.data + p.size);
        want.push_back('!');
        want[1] = 'E';
        writeFileAtomically(dir / "out.bin", [&](FileSink& sink) {
            sink.write(head, 4);
            sink.writePieces(pieces.data(), pieces.size());
            sink.write(reinterpret_cast<const uint8_t*>("!"), 1);
            sink.overwrite(1, reinterpret_cast<const uint8_t*>("E"), 1);
        });
        EXPECT_EQ(dir.read("out.bin"), want);
    }
}
