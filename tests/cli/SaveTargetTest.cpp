// What a save does to the file it replaces, for BMP and for PNG: links are
// written through, modes kept, and a target that cannot be written fails
// before the work, leaving what was there and nothing else.
#include "CliFixture.h"

#include "platform/Bitmap.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gyrelle::cli::testing {
namespace {

namespace fs = std::filesystem;

// Differs from what a save writes, so a comparison with it shows whether a target was left alone
// or replaced.
const std::string kOlder = "older content, not a picture";

// Binary mode keeps the bytes as given. The temporary stream is destroyed at the end of the
// statement, which flushes and closes the file before the caller uses it.
void writeText(const std::string& name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

// Follows symbolic links, so it reports the mode of the file a link leads to. The structure starts
// zeroed, so a path that cannot be examined gives 0 and fails a comparison with 0600.
unsigned modeOf(const std::string& name)
{
    struct stat st {};
    ::stat(name.c_str(), &st);
    // The mask drops the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky.
    return st.st_mode & 07777;
}

// Names in a folder and below that start with ".": temporaries left behind.
std::vector<std::string> hiddenEntries(const std::string& folder)
{
    std::vector<std::string> hidden;
    // The iterator does not list the folder itself and does not descend through links to folders,
    // so a link inside a case cannot lead the search out of it.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().front() == '.')
            hidden.push_back(e.path().string());
    return hidden;
}

// A file size limit makes writing fail part-way, as a full disk does.
class FullDisk {
public:
    // Holds for the whole process while the object lives, so its scope should cover the save and
    // nothing that has to write larger files.
    FullDisk()
    {
        // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns
        // an error instead, which the program can report. This has to come before the limit is
        // lowered.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit small = previous_;
        // Only the soft limit drops, to 4096 bytes per file. The hard limit stays as it was,
        // because an unprivileged process could not raise the soft limit again above a lowered
        // hard one.
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Undoes the constructor in reverse order: the limit goes up first, so there is no moment when
    // the small limit is in force with the default, fatal signal action.
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// One row of the table below. The loop calls `arrange`, runs the program on the name it returns,
// compares the outcome with `failure`, then calls `check` whether or not the save was meant to
// succeed.
struct SaveCase {
    const char* what;
    // Prepares the case's folder; returns the output name to give.
    std::function<std::string(const std::string& dir, const std::string& ext)> arrange;
    // Empty: the save succeeds. Else the message, after "gyrelle-cli: ".
    std::function<std::string(const std::string& output)> failure;
    // When set, the error output must be the message and nothing more; otherwise progress may come
    // before it.
    bool failsBeforeThePixels = false;
    bool fullDisk = false;
    // What must hold afterwards; `expected` is the file a plain save gives.
    std::function<void(const std::string& dir, const std::string& ext, const std::string& expected)> check;
};

class SaveTargets : public CliTest, public ::testing::WithParamInterface<const char*> {};

// Saves once to a fresh name to learn the right bytes, then repeats the same projection onto the
// target of each case and compares with those bytes. The suite runs it once per extension.
TEST_P(SaveTargets, ReplaceAsCarefulEditorsDo)
{
    const std::string ext = GetParam();
    // Noise, so that a PNG too is larger than the full disk's room.
    Bitmap texture = Bitmap::filled(128, 64, 24, kBlack);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            // A fixed seed gives the same picture on every run. The lowest bits of such a
            // generator repeat quickly (the very lowest just alternates), so the colour is taken
            // from the upper 24 bits.
            seed = seed * 1103515245u + 12345u;
            texture.setPixel(x, y, Color(seed >> 8) & 0xFFFFFFu);
        }
    texture.save("sky.bmp");
    const auto project = [](const std::string& output) {
        return RunCliWith({"project", "sky.bmp", "--lat", "27.1", "--lon", "122.9", "--scroll", "347.1", "-o", output},
                          {}, true);
    };
    // The name is new and its folder ordinary, so nothing about the target can influence this
    // result.
    const CliResult plain = project("plain." + ext);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string expected = FileBytes("plain." + ext);
    // The full disk case relies on this: an output of 4096 bytes or less would fit under the limit
    // and the save would succeed.
    ASSERT_GT(expected.size(), 4096u);

    // The super-user passes permission checks and may give files away, so the cases on ownership
    // and on the read-only folder arrange and expect different things for it.
    const bool root = ::geteuid() == 0;
    const SaveCase cases[] = {
        {"symbolic link: the file it leads to is replaced, the link stays",
         [](const std::string& dir, const std::string& ext) {
             fs::create_directory(dir + "/real");
             writeText(dir + "/real/target." + ext, kOlder);
             // A relative link is resolved from the folder that holds it: case1/out.bmp leads to
             // case1/real/target.bmp, not to real/target.bmp under the working folder.
             fs::create_symlink("real/target." + ext, dir + "/out." + ext);
             return dir + "/out." + ext;
         },
         {}, false, false,
         [](const std::string& dir, const std::string& ext, const std::string& expected) {
             EXPECT_TRUE(fs::is_symlink(dir + "/out." + ext));
             EXPECT_EQ(fs::read_symlink(dir + "/out." + ext), "real/target." + ext);
             // Comparing inside EXPECT_TRUE keeps the picture's binary content out of the failure
             // report.
             EXPECT_TRUE(FileBytes(dir + "/real/target." + ext) == expected);
         }},
        {"dangling link: the file it leads to is created",
         [](const std::string& dir, const std::string& ext) {
             // The link is made without its target existing, so the save has to work out the name
             // to create from the link's own text.
             fs::create_symlink("made." + ext, dir + "/out." + ext);
             return dir + "/out." + ext;
         },
         {}, false, false,
         [](const std::string& dir, const std::string& ext, const std::string& expected) {
             EXPECT_TRUE(fs::is_symlink(dir + "/out." + ext));
             EXPECT_TRUE(FileBytes(dir + "/made." + ext) == expected);
         }},
        {"0600 file: its mode is kept",
         [](const std::string& dir, const std::string& ext) {
             writeText(dir + "/out." + ext, kOlder);
             ::chmod((dir + "/out." + ext).c_str(), 0600);
             return dir + "/out." + ext;
         },
         {}, false, false,
         [](const std::string& dir, const std::string& ext, const std::string& expected) {
             EXPECT_EQ(modeOf(dir + "/out." + ext), 0600u);
             EXPECT_TRUE(FileBytes(dir + "/out." + ext) == expected);
         }},
        {"file of another owner: owner and group kept where the process may set them",
         [root](const std::string& dir, const std::string& ext) {
             writeText(dir + "/out." + ext, kOlder);
             if (root) {
                 // Changing the owner needs privilege, so just the root run gives the file a
                 // foreign owner. Elsewhere the check below expects the process's own effective
                 // user and group.
                 EXPECT_EQ(::chown((dir + "/out." + ext).c_str(), 4321, 4321), 0);
             }
             return dir + "/out." + ext;
         },
         {}, false, false,
         [root](const std::string& dir, const std::string& ext, const std::string& expected) {
             struct stat st {};
             ::stat((dir + "/out." + ext).c_str(), &st);
             EXPECT_EQ(st.st_uid, root ? 4321u : ::geteuid());
             EXPECT_EQ(st.st_gid, root ? 4321u : ::getegid());
             EXPECT_TRUE(FileBytes(dir + "/out." + ext) == expected);
         }},
        {"hard link: replaced under the given name, the other name keeps the old content",
         [](const std::string& dir, const std::string& ext) {
             writeText(dir + "/out." + ext, kOlder);
             // Both names now refer to one file. Writing into it in place would change the content
             // under both, so the check on the other name shows that a new file took over the
             // given name.
             fs::create_hard_link(dir + "/out." + ext, dir + "/other." + ext);
             return dir + "/out." + ext;
         },
         {}, false, false,
         [](const std::string& dir, const std::string& ext, const std::string& expected) {
             EXPECT_TRUE(FileBytes(dir + "/out." + ext) == expected);
             EXPECT_EQ(FileBytes(dir + "/other." + ext), kOlder);
         }},
        {"read-only folder",
         [root](const std::string& dir, const std::string& ext) {
             // The super-user writes into any folder of a normal file
             // system; /proc takes no files from anyone.
             if (root)
                 return "/proc/gyrelle-out." + ext;
             // Mode 0555 leaves the folder readable and searchable but not writable, so no entry
             // can be added, yet the checks can still list it.
             fs::create_directory(dir + "/locked");
             ::chmod((dir + "/locked").c_str(), 0555);
             return dir + "/locked/out." + ext;
         },
         [](const std::string& output) { return "Impossible de créer le fichier " + output; }, true, false,
         [](const std::string& dir, const std::string&, const std::string&) {
             // The folder exists only when the test does not run as root. It must still be empty,
             // temporaries included.
             if (fs::exists(dir + "/locked")) {
                 EXPECT_TRUE(fs::is_empty(dir + "/locked"));
             }
         }},
        {"full disk: the older file stays whole",
         [](const std::string& dir, const std::string& ext) {
             writeText(dir + "/out." + ext, kOlder);
             return dir + "/out." + ext;
         },
         [](const std::string&) { return std::string("Erreur d'écriture dans le flux"); }, false, true,
         [](const std::string& dir, const std::string& ext, const std::string&) {
             EXPECT_EQ(FileBytes(dir + "/out." + ext), kOlder);
         }},
        {"folder as target",
         [](const std::string& dir, const std::string& ext) {
             // The folder carries the output's exact name. The check then needs it to be still
             // there and empty, since is_empty throws on a missing path.
             fs::create_directory(dir + "/out." + ext);
             return dir + "/out." + ext;
         },
         [](const std::string& output) { return "Impossible de créer le fichier " + output; }, true, false,
         [](const std::string& dir, const std::string& ext, const std::string&) {
             EXPECT_TRUE(fs::is_empty(dir + "/out." + ext));
         }},
    };
    int number = 0;
    for (const SaveCase& c : cases) {
        // A folder per case, case1 onwards, keeps one case's files out of another's search for
        // leftovers.
        const std::string dir = "case" + std::to_string(++number);
        fs::create_directory(dir);
        const std::string output = c.arrange(dir, ext);
        CliResult r;
        if (c.fullDisk) {
            // Starts after `arrange` has written its files and ends with this block, so the limit
            // covers the program's run alone.
            const FullDisk full;
            r = project(output);
        } else {
            r = project(output);
        }
        // An empty std::function tests false, which marks the cases that must succeed.
        if (c.failure) {
            const std::string message = "gyrelle-cli: " + c.failure(output) + "\n";
            EXPECT_EQ(r.status, 1) << c.what;
            // Guards the subtraction on the next line: with 10 bytes of output and a 40 byte
            // message it would wrap to a huge position and substr would throw. Failing here ends
            // the test, so later cases are not run.
            ASSERT_GE(r.err.size(), message.size()) << c.what;
            EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message) << c.what;
            if (c.failsBeforeThePixels) {
                EXPECT_EQ(r.err, message) << c.what << ": no progress was drawn";
            }
        } else {
            EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        }
        c.check(dir, ext, expected);
        // Applies to successes and failures alike: no name starting with a dot may remain in the
        // case's folder.
        EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>()) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(BmpAndPng, SaveTargets, ::testing::Values("bmp", "png"));

} // namespace
} // namespace gyrelle::cli::testing
