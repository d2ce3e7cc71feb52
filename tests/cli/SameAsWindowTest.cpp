// The front end against the window itself: the same file from "project" as
// from the Project button, the same line from "compute" as the boxes show
// after the Compute button.
#include "CliFixture.h"

#include "app/PreciseAnglesDialog.h"
#include "commands/SolveCommand.h"
#include "platform/Bitmap.h"

#include <QAction>
#include <QPushButton>
#include <QTableWidget>

#include <fstream>
#include <sstream>

namespace gyrelle::cli::testing {
namespace {

// Every pixel different, so a pixel taken from the wrong place shows; the
// bytes after each row's last pixel set as well (some writers leave data
// there, and it is saved as it stands), so a row copied short shows too.
Bitmap Pattern(int32_t width, int32_t height, int bitCount)
{
    Bitmap b = Bitmap::filled(width, height, bitCount, kBlack);
    const size_t pixelBytes = (size_t(width) * size_t(bitCount) + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            b.setPixel(x, y, rgb(uint8_t(x * 7), uint8_t(y * 13), uint8_t((x ^ y) * 5)));
        for (size_t i = pixelBytes; i < b.stride(); ++i)
            b.row(y)[i] = uint8_t(0xA5 ^ y ^ i);
    }
    return b;
}

struct ProjectCase {
    const char* what;
    int bitCount;
    int32_t width;
    int32_t height;
    const char* windowTexts[3]; // as typed where the separator is a comma
    const char* cliTexts[3];    // the same angles with "."
};

const ProjectCase kProjectCases[] = {
    {"start angles, colour table", 8, 64, 32, {"27,1", "122,9", "347,1"}, {"27.1", "122.9", "347.1"}},
    {"16 colours, taller than half the width", 4, 64, 40, {"27,1", "122,9", "347,1"}, {"27.1", "122.9", "347.1"}},
    {"24-bit, W mod 4 = 2 (south pole row)", 24, 66, 33, {"-30", "0", "0"}, {"-30", "0", "0"}},
    {"16-bit, negative longitude, latitude beyond 90", 16, 64, 32, {"100", "-10", "12,5"}, {"100", "-10", "12.5"}},
    {"24-bit, padded rows, taller, both threads", 24, 403, 230, {"27,1", "122,9", "347,1"}, {"27.1", "122.9", "347.1"}},
    {"32-bit, shorter than half the width", 32, 64, 20, {"-45", "200", "3"}, {"-45", "200", "3"}},
    {"8-bit, padded rows, taller", 8, 70, 40, {"10", "20", "30"}, {"10", "20", "30"}},
};

class SameAsWindow : public CliTest {};

TEST_F(SameAsWindow, ProjectWritesTheBytesTheProjectButtonWrites)
{
    for (const ProjectCase& c : kProjectCases) {
        SCOPED_TRACE(c.what);
        Pattern(c.width, c.height, c.bitCount).save("example.bmp");
        writeBitmap("reference.bmp", 8, 4);
        separator = DecimalSeparator(",");
        MainWindow& f = open();
        f.latitudeBox->setText(c.windowTexts[0]);
        f.longitudeBox->setText(c.windowTexts[1]);
        f.scrollBox->setText(c.windowTexts[2]);
        f.projectButton->click();
        ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
        const std::string windowName = std::string("example-") + c.windowTexts[0] + "-" + c.windowTexts[1]
                                       + "-" + c.windowTexts[2] + ".bmp";
        const std::string windowBytes = FileBytes(windowName);
        ASSERT_FALSE(windowBytes.empty());

        const CliResult r = RunCliWith(
            {"project", "example.bmp", "--lat", c.cliTexts[0], "--lon", c.cliTexts[1], "--scroll", c.cliTexts[2]});
        ASSERT_EQ(r.status, 0) << r.err;
        // The window's own name rule, with the texts as given.
        const std::string cliName = std::string("example-") + c.cliTexts[0] + "-" + c.cliTexts[1] + "-"
                                    + c.cliTexts[2] + ".bmp";
        EXPECT_EQ(r.out, cliName + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(FileBytes(cliName) == windowBytes);

        // And under a name of the caller's choosing.
        const CliResult named = RunCliWith({"project", "example.bmp", "--lat", c.cliTexts[0], "--lon",
                                            c.cliTexts[1], "--scroll", c.cliTexts[2], "-o", "named.bmp"});
        ASSERT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(named.out, "named.bmp\n");
        EXPECT_TRUE(FileBytes("named.bmp") == windowBytes);
        form.reset();
    }
}

struct ComputeCase {
    const char* what;
    int32_t width;
    const char* texture[4];
    const char* reference[4];
    const char* line; // what the boxes and the distance read, with "."
};

const ComputeCase kComputeCases[] = {
    {"the worked example", 4096, {"2964", "1384", "669", "1269"}, {"1085", "1810", "1926", "554"},
     "27.1 122.9 347.1 0\n"},
    {"a small texture, objects not reached", 360, {"10", "20", "100", "50"}, {"200", "100", "30", "60"}, nullptr},
};

TEST_F(SameAsWindow, ComputePrintsWhatTheComputeButtonShows)
{
    for (const ComputeCase& c : kComputeCases) {
        SCOPED_TRACE(c.what);
        // One row is enough: the search reads only the texture's width.
        Bitmap::filled(c.width, 1, 24, kBlack).save("example.bmp");
        writeBitmap("reference.bmp", 8, 4);
        separator = DecimalSeparator(".");
        MainWindow& f = open();
        QLineEdit* positions[8] = {f.textureObject1X, f.textureObject1Y, f.textureObject2X, f.textureObject2Y, f.referenceObject1X, f.referenceObject1Y, f.referenceObject2X, f.referenceObject2Y};
        for (int i = 0; i < 4; ++i) {
            positions[i]->setText(c.texture[i]);
            positions[4 + i]->setText(c.reference[i]);
        }
        f.computeButton->click();
        ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
        const std::string windowLine = (f.latitudeBox->text() + " " + f.longitudeBox->text() + " " + f.scrollBox->text() + " "
                                        + f.distanceLabel->text() + "\n").toStdString();
        if (c.line) {
            EXPECT_EQ(windowLine, c.line);
        }

        const std::vector<std::string> positionArgs = {"--texture", c.texture[0], c.texture[1], c.texture[2],
                                                       c.texture[3], "--reference", c.reference[0], c.reference[1],
                                                       c.reference[2], c.reference[3]};
        for (const std::vector<std::string>& source :
             {std::vector<std::string>{"--width", std::to_string(c.width)},
              std::vector<std::string>{"--texture-file", "example.bmp"}}) {
            std::vector<std::string> args = {"compute"};
            args.insert(args.end(), source.begin(), source.end());
            args.insert(args.end(), positionArgs.begin(), positionArgs.end());
            const CliResult r = RunCliWith(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, windowLine) << source.front();
            EXPECT_EQ(r.err, "");
        }
        form.reset();
    }
}

// "Precise angles…" puts in the boxes, in the window's notation, the angles
// "solve" prints for the same objects, the two of the boxes first and those
// of an objects file after them.
TEST_F(SameAsWindow, PreciseAnglesShowWhatSolvePrints)
{
    Bitmap::filled(4096, 1, 24, kBlack).save("example.bmp");
    writeBitmap("reference.bmp", 8, 4);
    {
        std::ofstream objects("more.txt");
        objects << "# name  texture x y  reference x y\nVega 3100.25 700 3520 1290.5\n";
    }
    separator = DecimalSeparator(",");
    MainWindow& f = open();
    ASSERT_EQ(f.textureWidth, 4096);
    std::vector<QString> residuals;
    f.preciseAnglesRunner = [&](app::PreciseAnglesDialog& d) {
        d.addObjectsFile(pathOf("more.txt"));
        ASSERT_EQ(d.table->rowCount(), 3);
        d.solve();
        for (int r = 0; r < d.table->rowCount(); ++r)
            residuals.push_back(d.table->item(r, 5)->text());
        d.reject();
    };
    f.findChild<QAction*>("preciseAnglesAction")->trigger();
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();

    const CliResult r = RunCliWith({"solve", "--width", "4096", "--texture", "2964", "1384", "669", "1269",
                                    "3100.25", "700", "--reference", "1085", "1810", "1926", "554", "3520",
                                    "1290.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream line(r.out);
    std::string latitude, longitude, scroll;
    line >> latitude >> longitude >> scroll;
    auto comma = [](std::string t) { return QString::fromStdString(t).replace('.', ','); };
    EXPECT_EQ(f.latitudeBox->text(), comma(latitude));
    EXPECT_EQ(f.longitudeBox->text(), comma(longitude));
    EXPECT_EQ(f.scrollBox->text(), comma(scroll));
    ASSERT_EQ(residuals.size(), 3u);
    for (const QString& residual : residuals)
        EXPECT_FALSE(residual.isEmpty());
}

// A position far outside the texture: "compute" refuses it with the message
// the window's error box shows, and prints nothing.
TEST_F(SameAsWindow, ComputeRefusesWhatTheComputeButtonRefuses)
{
    Bitmap::filled(4096, 1, 24, kBlack).save("example.bmp");
    writeBitmap("reference.bmp", 8, 4);
    separator = DecimalSeparator(".");
    MainWindow& f = open();
    f.latitudeBox->setText("0"); // whole degrees: the second pass runs to its end
    f.longitudeBox->setText("0");
    f.scrollBox->setText("0");
    f.textureObject1X->setText("99999");
    f.computeButton->click();
    ASSERT_EQ(messages().size(), 1);

    const CliResult r = RunCliWith({"compute", "--width", "4096", "--texture", "99999", "1384", "669", "1269",
                                    "--reference", "1085", "1810", "1926", "554"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "gyrelle-cli: no rotation brings the objects within 16384 pixels of their texture positions\n");
    EXPECT_EQ(messages().front().toStdString(), r.err.substr(13, r.err.size() - 14) + ".");
}

} // namespace
} // namespace gyrelle::cli::testing
