// What the front end answers to a command line of the wrong shape, to bad
// values and to bad files: the usage or the message, and the exit status.
#include "CliFixture.h"

#include "cli/CliUsage.h"
#include "platform/Bitmap.h"

#include <QImage>

#include <sys/stat.h>

namespace gyrelle::cli::testing {
namespace {

using Args = std::vector<std::string>;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Usage : public CliTest {};

TEST_F(Usage, HelpAndVersionGoToStandardOutput)
{
    // Help wins over an incomplete command: "project --help" has no texture and "map --width 4
    // --help" no angles, yet both succeed.
    for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"project", "--help"}, Args{"compute", "-h"},
                             Args{"map", "--width", "4", "--help"}}) {
        const CliResult r = RunCliWith(args);
        EXPECT_EQ(r.status, 0) << args.front();
        // The text must be the usage exactly, on standard output, whereas a wrong command line
        // gets it on standard error after the problem.
        EXPECT_EQ(r.out, UsageText());
        EXPECT_EQ(r.err, "");
    }
    const CliResult v = RunCliWith({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "gyrelle-cli 1.3\n");
}

struct UsageCase {
    Args args;
    const char* problem; // the first line on standard error, after "gyrelle-cli: "
};

TEST_F(Usage, WrongShapesGiveTheUsageAndStatus2)
{
    // Several lines have more than one thing wrong, and the message shows which is reported: a
    // second --lat comes before the missing --lon and --scroll. A value starting with a hyphen,
    // such as -1 or -4, is still taken as the option's value and then refused as a number.
    // 18446744073709551616 is 2^64, one more than 64 unsigned bits hold, and must be refused
    // rather than wrap to 0, which would mean no limit. 2147483647 is 2^31 - 1.
    const UsageCase cases[] = {
        {{}, "missing command"},
        {{"rotate"}, "unknown command \"rotate\""},
        {{"project"}, "missing TEXTURE"},
        {{"project", "a.bmp", "b.bmp", "--lat", "1", "--lon", "2", "--scroll", "3"}, "unexpected argument \"b.bmp\""},
        {{"project", "a.bmp", "--lat", "1", "--lon", "2"}, "missing --scroll"},
        {{"project", "a.bmp", "--lat"}, "option --lat needs a value"},
        {{"project", "a.bmp", "--lat", "1", "--lat", "2"}, "option --lat given twice"},
        {{"project", "a.bmp", "--lat", "1", "--lon", "2", "--scroll", "3", "--quality", "9"}, "unknown option --quality"},
        {{"project", "a.bmp", "--lat", "1", "--lon", "2", "--scroll", "3", "--max-pixels", "-1"},
         "--max-pixels needs a whole number of pixels (0 for no limit), not \"-1\""},
        {{"project", "a.bmp", "--lat", "1", "--lon", "2", "--scroll", "3", "--max-pixels", "18446744073709551616"},
         "--max-pixels needs a whole number of pixels (0 for no limit), not \"18446744073709551616\""},
        {{"compute", "--texture", "1", "2", "3", "4", "--reference", "1", "2", "3", "4"},
         "give either --width W or --texture-file FILE"},
        {{"compute", "--width", "8", "--texture-file", "a.bmp", "--texture", "1", "2", "3", "4", "--reference", "1",
          "2", "3", "4"},
         "give either --width W or --texture-file FILE"},
        {{"compute", "--width", "8", "--texture", "1", "2", "3"}, "option --texture needs 4 values"},
        {{"compute", "--width", "8", "--texture", "1", "2", "3", "4"}, "missing --reference X1 Y1 X2 Y2"},
        {{"compute", "--width", "eight", "--texture", "1", "2", "3", "4", "--reference", "1", "2", "3", "4"},
         "--width needs a whole number of pixels from 0 to 2147483647, not \"eight\""},
        {{"map", "--width", "-4", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "--width needs a whole number of pixels from 0 to 2147483647, not \"-4\""},
        {{"map", "--width", "4", "--lat", "1", "--lon", "2", "--scroll", "3", "pixels.txt"},
         "unexpected argument \"pixels.txt\""},
    };
    for (const UsageCase& c : cases) {
        const CliResult r = RunCliWith(c.args);
        // Status 2 stands for a command line of the wrong shape; a well-formed command that fails
        // gives 1. The test writes no a.bmp, so these problems have to be found before the texture
        // is opened.
        EXPECT_EQ(r.status, 2) << c.problem;
        EXPECT_EQ(r.out, "");
        // The whole of standard error is compared: the problem, an empty line, then the full
        // usage.
        EXPECT_EQ(r.err, std::string("gyrelle-cli: ") + c.problem + "\n\n" + UsageText());
    }
}

TEST_F(Usage, OptionsTakeValuesThatLookLikeOptionsAndTheEqualsForm)
{
    Bitmap::filled(16, 8, 24, rgb(1, 2, 3)).save("sky.bmp");
    // "-10" follows --lon and so is its value, not an option. The texture may stand between
    // options, and "--scroll=-0.5" carries its value in the same argument.
    const CliResult r = RunCliWith({"project", "--lon", "-10", "sky.bmp", "--lat=45", "--scroll=-0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Without -o the output is named after the texture and the three angles as typed, joined by
    // hyphens, and the name is printed. The double hyphens are a joining hyphen followed by a
    // minus sign: "sky-45-" and "-10" give "sky-45--10".
    EXPECT_EQ(r.out, "sky-45--10--0.5.bmp\n");
}

struct FailureCase {
    // Labels the case when an expectation fails; several cases share a message, so the message
    // alone would not tell them apart.
    const char* what;
    Args args;
    const char* message;
};

TEST_F(Usage, MaxPixelsRaisesOrLiftsTheLimit)
{
    Bitmap::filled(16, 8, 24, rgb(1, 2, 3)).save("sky.bmp");
    // The texture has 16 * 8 = 128 pixels, so a limit of 128 shows that the limit itself is
    // allowed; 127 is refused in the failure cases below. 0 lifts the limit, and 1073741824 is
    // 2^30.
    for (const char* limit : {"128", "0", "1073741824"}) {
        const CliResult r = RunCliWith({"project", "sky.bmp", "--lat", "1", "--lon", "2", "--scroll", "3",
                                        "--max-pixels", limit});
        EXPECT_EQ(r.status, 0) << limit << ": " << r.err;
    }
}

TEST_F(Usage, FailuresGiveTheCommandsOwnMessageAndStatus1)
{
    Bitmap::filled(16, 8, 24, rgb(1, 2, 3)).save("sky.bmp");
    // Two pixels by one is a readable picture, but too small for the projection, which fails with
    // the "Q = 0" message.
    Bitmap::filled(2, 1, 24, rgb(1, 2, 3)).save("two.bmp");
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The file has the BMP signature and stops within the header.
    writeBytes("broken.bmp", QByteArray("BM\x10\0\0\0", 6));
    writeBytes("broken.png", QByteArray("not a png at all"));
    writeBytes("empty.bmp", QByteArray());
    // Its size is what counts: 128 pixels, one more than the limit of 127 it is tried with.
    ASSERT_TRUE(QImage(16, 8, QImage::Format_RGB888).save("sky.png"));
    // The set-up of the special files is asserted because a file that is not there gives the same
    // "Impossible d'ouvrir" message: without the check, a failed mkfifo, mkdir or link would let
    // its case pass for the wrong reason.
    ASSERT_EQ(::mkfifo(pathOf("fifo.bmp").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(pathOf("fifo.png").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir(pathOf("")).mkdir("folder.bmp"));
    // The link has a picture's extension but leads to a device whose data never ends, so reading
    // it to the end would not return.
    ASSERT_TRUE(QFile::link("/dev/zero", pathOf("device.bmp")));
    // Some cases hold two faults to fix the order of the checks. The bad angle "x" is reported
    // before the empty texture, but for compute a width of 0 is reported before the bad position
    // "2x". sky.gif is not written here: its extension is refused before the file is looked for.
    // Numbers take a decimal point, so "27,1" is an error, and the folder "no" does not exist, so
    // nothing can be created in it.
    const FailureCase cases[] = {
        {"missing texture", {"project", "missing.bmp", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "Impossible d'ouvrir le fichier missing.bmp"},
        {"truncated BMP", {"project", "broken.bmp", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "Erreur de lecture du flux"},
        {"not a PNG", {"project", "broken.png", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "the file is not a PNG file"},
        // Not regular files: refused at once, as a FIFO would wait for a writer forever.
        {"FIFO", {"project", "fifo.bmp", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "Impossible d'ouvrir le fichier fifo.bmp"},
        {"FIFO for PNG", {"project", "fifo.png", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "Impossible d'ouvrir le fichier fifo.png"},
        {"folder", {"project", "folder.bmp", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "Impossible d'ouvrir le fichier folder.bmp"},
        {"device", {"project", "device.bmp", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "Impossible d'ouvrir le fichier device.bmp"},
        {"FIFO for compute", {"compute", "--texture-file", "fifo.bmp", "--texture", "1", "2", "3", "4",
                              "--reference", "1", "2", "3", "4"},
         "Impossible d'ouvrir le fichier fifo.bmp"},
        {"empty texture", {"project", "empty.bmp", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "Division par zéro en virgule flottante (empty.bmp is empty: a texture 0 pixels wide)"},
        {"empty texture, bad angle first", {"project", "empty.bmp", "--lat", "1", "--lon", "x", "--scroll", "3"},
         "'x' n'est pas une valeur en virgule flottante correcte"},
        {"empty texture for compute", {"compute", "--texture-file", "empty.bmp", "--texture", "1", "2", "3", "4",
                                       "--reference", "1", "2", "3", "4"},
         "Division par zéro en virgule flottante (empty.bmp is empty: a texture 0 pixels wide)"},
        {"pixel limit", {"project", "sky.bmp", "--lat", "1", "--lon", "2", "--scroll", "3", "--max-pixels", "127"},
         "picture of 16 × 8 pixels, more than the limit of 127 pixels; --max-pixels N raises the limit (0 for none)"},
        {"pixel limit for PNG", {"project", "sky.png", "--lat", "1", "--lon", "2", "--scroll", "3", "--max-pixels", "127"},
         "picture of 16 × 8 pixels, more than the limit of 127 pixels; --max-pixels N raises the limit (0 for none)"},
        {"unknown texture kind", {"project", "sky.gif", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "Extension de fichier graphique inconnue (.gif)"},
        {"unknown output kind", {"project", "sky.bmp", "--lat", "1", "--lon", "2", "--scroll", "3", "-o", "out.webp"},
         "Extension de fichier graphique inconnue (.webp)"},
        {"decimal comma", {"project", "sky.bmp", "--lat", "27,1", "--lon", "2", "--scroll", "3"},
         "'27,1' n'est pas une valeur en virgule flottante correcte"},
        {"Q = 0", {"project", "two.bmp", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "Opération en virgule flottante incorrecte"},
        {"unwritable output", {"project", "sky.bmp", "--lat", "1", "--lon", "2", "--scroll", "3", "-o", "no/such.bmp"},
         "Impossible de créer le fichier no/such.bmp"},
        {"unwritable PNG output", {"project", "sky.bmp", "--lat", "1", "--lon", "2", "--scroll", "3", "-o", "no/such.png"},
         "Impossible de créer le fichier no/such.png"},
        {"bad position", {"compute", "--width", "64", "--texture", "1", "2x", "3", "4", "--reference", "1", "2", "3", "4"},
         "'2x' n'est pas une valeur entière correcte"},
        {"width 0", {"compute", "--width", "0", "--texture", "1", "2x", "3", "4", "--reference", "1", "2", "3", "4"},
         "Division par zéro en virgule flottante"},
        {"missing texture file", {"compute", "--texture-file", "missing.png", "--texture", "1", "2", "3", "4",
                                  "--reference", "1", "2", "3", "4"},
         "Impossible d'ouvrir le fichier missing.png"},
        {"nothing within reach", {"compute", "--width", "64", "--texture", "20000", "20000", "20000", "20000",
                                  "--reference", "1", "2", "3", "4"},
         "no rotation brings the objects within 16384 pixels of their texture positions"},
        {"map, width 0", {"map", "--width", "0", "--lat", "1", "--lon", "2", "--scroll", "3"},
         "Division par zéro en virgule flottante"},
        {"map, bad angle", {"map", "--width", "64", "--lat", "1", "--lon", "east", "--scroll", "3"},
         "'east' n'est pas une valeur en virgule flottante correcte"},
    };
    for (const FailureCase& c : cases) {
        const CliResult r = RunCliWith(c.args, "0 0\n");
        EXPECT_EQ(r.status, 1) << c.what;
        // Standard output stays empty on failure, so a caller that reads the output name from it
        // gets none.
        EXPECT_EQ(r.out, "") << c.what;
        // The message is all there is on standard error: unlike status 2, status 1 does not add
        // the usage.
        EXPECT_EQ(r.err, std::string("gyrelle-cli: ") + c.message + "\n") << c.what;
    }
    // No failed run leaves an output behind.
    EXPECT_FALSE(FileExists("two-1-2-3.bmp"));
    // These are the default names for angles 1, 2 and 3, which the cases without -o would have
    // written.
    EXPECT_FALSE(FileExists("sky-1-2-3.bmp"));
    EXPECT_FALSE(FileExists("sky-1-2-3.png"));
    EXPECT_FALSE(FileExists("out.webp"));
}

} // namespace
} // namespace gyrelle::cli::testing
