// Saving replaces the target in one step: on failure the older file stays
// whole and no temporary file is left behind.
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace gyrelle;
using gyrelle::test::TempFolder;

namespace {

// Gives the text of a failed save, so a test can compare the exact wording. Only Exception is
// caught; anything else escapes and fails the test.
std::string saveMessage(const Bitmap& b, const std::string& name)
{
    try {
        b.save(name);
    } catch (const Exception& e) {
        return e.message();
    }
    return "(no error)";
}

} // namespace

TEST(BitmapSave, ReplacesAnExistingFileAndLeavesNothingElse)
{
    TempFolder dir;
    // Far longer than the new picture, whose pixels take 36 bytes (three rows of 12), so old bytes
    // left at the end would show in the comparison.
    dir.write("out.bmp", std::vector<uint8_t>(5000, 7));
    const Bitmap b = Bitmap::filled(3, 3, 24, 0x102030);
    b.save(dir / "out.bmp");
    EXPECT_EQ(dir.read("out.bmp"), b.toBytes());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bmp"});
}

TEST(BitmapSave, RelativeNameSavesInTheWorkingFolder)
{
    TempFolder dir;
    const std::string before = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is put back before the check.
    std::filesystem::current_path(dir.path());
    Bitmap::filled(1, 1, 8, kWhite).save("rel.bmp");
    std::filesystem::current_path(before);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"rel.bmp"});
}

TEST(BitmapSave, CannotCreate)
{
    TempFolder dir;
    const Bitmap b = Bitmap::filled(2, 2, 24, kWhite);
    const std::string noFolder = dir / "none/out.bmp";
    EXPECT_EQ(saveMessage(b, noFolder), "Impossible de créer le fichier " + noFolder);
    std::filesystem::create_directory(dir / "taken.bmp"); // a folder of that name cannot be replaced
    EXPECT_EQ(saveMessage(b, dir / "taken.bmp"), "Impossible de créer le fichier " + (dir / "taken.bmp"));
    // The failed replacement must also leave no temporary file beside the folder.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken.bmp"});
    if (::geteuid() != 0) { // the super-user writes anywhere
        std::filesystem::create_directory(dir / "locked");
        ::chmod((dir / "locked").c_str(), 0555);
        EXPECT_EQ(saveMessage(b, dir / "locked/out.bmp"), "Impossible de créer le fichier " + (dir / "locked/out.bmp"));
    }
}

TEST(BitmapSave, WriteFailureKeepsTheOlderFile)
{
    TempFolder dir;
    const std::vector<uint8_t> older(100, 9);
    dir.write("out.bmp", older);
    // Each row is 300 bytes, so the pixels need 30000 bytes, well past the 4096 allowed below.
    const Bitmap big = Bitmap::filled(100, 100, 24, kWhite);
    // A file size limit makes the write fail part-way, as a full disk does.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    rlimit small = oldLimit;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept and checked only once the limit and the handler are restored, so that
    // the test's own output is not cut short.
    const std::string message = saveMessage(big, dir / "out.bmp");
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    // Restored after the limit: with the default action back, a write past a low limit would end
    // the process instead of failing.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "Erreur d'écriture dans le flux");
    EXPECT_EQ(dir.read("out.bmp"), older);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bmp"});
}
