// PNG, JPEG and TIFF textures through the window give the file the command
// line gives for the same angles, filter, size and kind: the window's
// "Project" and "Project with…" take the same route as "project".
#include "CliFixture.h"

#include "app/ProjectWithDialog.h"
#include "imagefiles/ImageReader.h"
#include "imagefiles/ImageWriter.h"
#include "../imagefiles/RasterSamples.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace gyrelle::cli::testing {
namespace {

using imagefiles::ColourModel;
using imagefiles::SampleKind;
using imagefiles::testing::FormOf;
using imagefiles::testing::PatternRaster;

// One texture and one way of projecting it, given to the window and then to the command line. With
// an empty filter the Project button is used, and width, kind and compression are not looked at.
struct WindowRasterCase {
    const char* what;
    const char* texture; // its name gives its kind
    ColourModel model;
    int bits;
    // "Project with…": empty filter = the Project button itself.
    const char* filter;
    int width;          // 0: the texture's
    const char* kind;   // "": the texture's own
    const char* compression;
    const char* windowOutput; // the name the window proposes, its texts with ","
};

// The extension in windowOutput must agree with kind, or with the texture when kind is empty,
// since the command line's output takes its extension from there.
const WindowRasterCase kCases[] = {
    {"16-bit PNG, Project", "sky.png", ColourModel::Rgb, 16, "", 0, "", "", "sky-27,1-122,9-347,1.png"},
    {"16-bit grey TIFF, Project", "sky.tif", ColourModel::Grey, 16, "", 0, "", "", "sky-27,1-122,9-347,1.tif"},
    {"8-bit RGBA PNG, Project", "sky.png", ColourModel::Rgba, 8, "", 0, "", "", "sky-27,1-122,9-347,1.png"},
    {"16-bit PNG, lanczos3 at half size", "sky.png", ColourModel::Rgb, 16, "lanczos3", 32, "", "",
     "sky-27,1-122,9-347,1.png"},
    {"16-bit PNG into a zstd TIFF through area", "sky.png", ColourModel::Rgb, 16, "area", 0, "tif", "zstd:5",
     "sky-27,1-122,9-347,1.tif"},
    {"16-bit TIFF into a BMP, nearest", "sky.tiff", ColourModel::Rgb, 16, "nearest", 0, "bmp", "",
     "sky-27,1-122,9-347,1.bmp"},
    {"8-bit PNG into a JPEG, bilinear, larger", "sky.png", ColourModel::Rgb, 8, "bilinear", 128, "jpg", "90",
     "sky-27,1-122,9-347,1.jpg"},
    {"a BMP texture into a PNG, bicubic", "sky.bmp", ColourModel::Rgb, 8, "bicubic", 0, "png", "9",
     "sky-27,1-122,9-347,1.png"},
};

class WindowRaster : public CliTest {};

TEST_F(WindowRaster, WindowAndCommandLineWriteTheSameFile)
{
    for (const WindowRasterCase& c : kCases) {
        SCOPED_TRACE(c.what);
        writeStartFiles();
        const std::string texture = c.texture;
        // The BMP texture is a plain 24-bit picture made with Bitmap; the model and bits of its
        // case play no part in making it.
        if (texture.ends_with(".bmp"))
            Bitmap::filled(64, 32, 24, rgb(30, 60, 90)).save(texture);
        else
            imagefiles::writeImageFile(texture, PatternRaster(FormOf(64, 32, c.model, c.bits), 5));
        // The window writes its angles with a comma, hence "27,1" in the proposed names, while the
        // command line takes "27.1". The test types no angles: the window must already hold these
        // three.
        separator = DecimalSeparator(",");
        MainWindow& f = open();
        f.openTexture(pathOf(QString::fromStdString(texture)));
        ASSERT_EQ(f.textureWidth, 64);

        // The output name must stay last until its extension is added through back(), so further
        // options are inserted after that. It is element 9, which is read again below.
        std::vector<std::string> cli = {"project", texture, "--lat", "27.1", "--lon", "122.9", "--scroll", "347.1",
                                        "-o", "cli"};
        if (*c.filter == 0) {
            f.projectButton->click();
            cli.back() += texture.substr(texture.rfind('.'));
        } else {
            bool ran = false;
            // Stands in for showing the dialog: it fills in the fields and accepts. It refers to
            // locals of this iteration, so it must run before the iteration ends, which the check
            // of ran after trigger() confirms.
            f.projectWithRunner = [&](app::ProjectWithDialog& d) {
                ran = true;
                d.filterBox->setCurrentText(QString::fromLatin1(c.filter));
                d.widthBox->setValue(c.width);
                // Looks the kind up by the entry's data, not its visible text; the empty string
                // selects the texture's own kind.
                d.kindBox->setCurrentIndex(d.kindBox->findData(QString::fromLatin1(c.kind)));
                // Checked after the kind is chosen, because the proposed extension follows it.
                // Chopping the 7 characters of "sky.png" off the full path leaves the folder with
                // its slash.
                EXPECT_EQ(d.nameBox->text(), pathOf(QString::fromStdString(texture)).chopped(int(texture.size()))
                                                 + QString::fromUtf8(c.windowOutput))
                    << "the name the window's rule proposes, in the kind chosen";
                d.compressionBox->setText(QString::fromLatin1(c.compression));
                d.accept();
            };
            f.findChild<QAction*>("projectWithAction")->trigger();
            ASSERT_TRUE(ran);
            const std::string out = c.windowOutput;
            cli.back() += out.substr(out.rfind('.'));
            cli.insert(cli.end(), {"--filter", c.filter});
            // A width of 0 is left out, so that the command line also falls back on the texture's
            // width.
            if (c.width)
                cli.insert(cli.end(), {"--width", std::to_string(c.width)});
            if (*c.compression)
                cli.insert(cli.end(), {"--compression", c.compression});
        }
        ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
        const std::string windowBytes = FileBytes(c.windowOutput);
        // Without this, two missing or empty files could compare as equal.
        ASSERT_FALSE(windowBytes.empty()) << c.windowOutput;

        const CliResult r = RunCliWith(cli);
        ASSERT_EQ(r.status, 0) << r.err;
        // Comparing inside EXPECT_TRUE makes a failure print the two file names instead of the raw
        // bytes of both files.
        EXPECT_TRUE(FileBytes(cli.at(9)) == windowBytes) << cli.at(9) << " and " << c.windowOutput;
        // The right half shows what was written.
        EXPECT_EQ(f.outputPicture->picture().width(), c.width ? c.width : 64);
        // The window and the recorded message boxes are dropped so that the next case starts
        // afresh.
        form.reset();
        boxes.clear();
    }
}

// A deep texture is read at its own depth for Project even though the window
// shows it at 8 bits: the low bits reach the output.
TEST_F(WindowRaster, ProjectKeepsTheTexturesDepth)
{
    writeStartFiles();
    imagefiles::writeImageFile("deep.png", PatternRaster(FormOf(64, 32, ColourModel::Rgb, 16), 9));
    separator = DecimalSeparator(",");
    MainWindow& f = open();
    f.openTexture(pathOf("deep.png"));
    // With all three angles at 0 the output is named deep-0-0-0.png, which is read back below.
    f.latitudeBox->setText("0");
    f.longitudeBox->setText("0");
    f.scrollBox->setText("0");
    f.projectButton->click();
    ASSERT_TRUE(boxes.empty()) << messages().join("; ").toStdString();
    const imagefiles::Raster out = imagefiles::readImage("deep-0-0-0.png");
    EXPECT_EQ(out.form().layout.bitsPerSample, 16);
    bool lowBits = false;
    // The row is read as 16-bit samples, which is valid only at that depth; 3 * width covers the
    // red, green and blue of each pixel.
    const auto* samples = reinterpret_cast<const uint16_t*>(out.row(3));
    for (uint32_t i = 0; i < 3 * out.width(); ++i)
        lowBits |= (samples[i] & 0xFF) != 0;
    // One sample with a nonzero low byte is enough: 0x1234 & 0xFF is 0x34, while 0x1200 would give
    // 0.
    EXPECT_TRUE(lowBits);
}

} // namespace
} // namespace gyrelle::cli::testing
