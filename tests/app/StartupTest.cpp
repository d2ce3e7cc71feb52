/*
 * Checks the state of the main window right after start-up: picture widths, size, position, title
 * and the error boxes for start files that are good, missing, empty, damaged, oversized or not
 * regular files. Each test prepares example.bmp and reference.bmp first and calls open()
 * afterwards, since opening the window is what loads them. Errors arrive in the fixture's boxes
 * list in the order of the loads, texture before reference. A second group of tests shows the
 * window to see where its frame ends up.
 */
#include "WindowFixture.h"

#include "platform/BmpFixture.h"

#include <sys/stat.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace gyrelle::app::testing {
namespace {

TEST_F(WindowTest, StartsWithBothPicturesSizedAndCentredByTheClientArea)
{
    writeStartFiles();
    MainWindow& f = open();

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(f.size(), QSize(1024, 256));
    EXPECT_EQ(f.minimumSize(), f.maximumSize()) << "the window must not be resizable";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centring uses the full screen and the client size without the frame: on a 1920 by 1080
    // screen the position is (448, 412).
    EXPECT_EQ(f.pos(), QPoint((screen.width() - 1024) / 2, (screen.height() - 256) / 2));
    EXPECT_EQ(f.textureWidth, 64);
    EXPECT_EQ(f.texturePicture->picture().width(), 64);
    EXPECT_EQ(f.outputPicture->picture().width(), 64);
    EXPECT_EQ(f.referencePicture->picture().width(), 48);
    EXPECT_TRUE(f.zoomPicture->picture().isEmpty());
    EXPECT_EQ(f.textureDialog.fileName, "example.bmp");
    // The trailing space in the prefix means that the title must go on after the version number.
    EXPECT_TRUE(f.windowTitle().startsWith("Gyrelle 1.3 ")) << f.windowTitle().toStdString();
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
}

enum class File { Good, Missing, Empty, NoSignature, TooShort, Fifo, LargerThanMemory };

struct StartCase {
    const char* name;
    File example;
    File reference;
    // Expected box texts in load order; an empty list means that the start must be silent.
    QStringList messages;
    int32_t texWidth; // also the width of texture and output image
    int32_t referenceWidth;
    // Tests are listed by the case's name, not by its bytes.
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

class StartupCases : public WindowTest, public ::testing::WithParamInterface<StartCase> {
protected:
    // Puts a file of the given kind in place. The width matters only for a good bitmap, whose
    // height is half of it, so 64 gives 64 by 32.
    void write(const QString& name, File kind, int32_t width)
    {
        switch (kind) {
        case File::Good: writeBitmap(name, width, width / 2); break;
        case File::Missing: break;
        case File::Empty: writeBytes(name, QByteArray()); break;
        // 62 bytes with the wrong first two, so that the signature is what gets rejected and not
        // the length.
        case File::NoSignature: writeBytes(name, QByteArray("XM") + QByteArray(60, '\0')); break;
        // The explicit length keeps the final zero byte; without it the constructor would stop
        // there and store three bytes.
        case File::TooShort: writeBytes(name, QByteArray("BM\x10\0", 4)); break;
        // A failing ASSERT leaves only this helper, not the test that called it.
        case File::Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(pathOf(name)).constData(), 0600), 0); break;
        case File::LargerThanMemory: {
            // A run-length file of a few dozen bytes that declares 2^31 − 1
            // squared pixels of 8 bits.
            gyrelle::test::BmpRecipe r;
            r.width = r.height = 2147483647;
            r.bitCount = 8;
            r.compression = 1;
            r.colorsUsed = 1;
            r.palette = {0};
            r.pixels = {0, 1};
            const std::vector<uint8_t> bytes = gyrelle::test::buildBmp(r);
            writeBytes(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
            break;
        }
        }
    }
};

// Every start-up load reports its own failure, once, and the steps that do not
// depend on it still run: size, place and the width of the texture that loaded.
TEST_P(StartupCases, ReportsEachFailedLoadOnceAndCarriesOn)
{
    const StartCase& c = GetParam();
    // The widths 64 and 48 differ so that a mix-up of the two pictures would show in the checks
    // below.
    write("example.bmp", c.example, 64);
    write("reference.bmp", c.reference, 48);

    MainWindow& f = open();

    EXPECT_EQ(messages(), c.messages);
    for (const RecordedBox& box : boxes) {
        EXPECT_EQ(box.parent, &f);
        EXPECT_EQ(box.title, kTitle);
    }
    // When the example fails to load, texture and output image both stay at width 0, whatever
    // became of the reference.
    EXPECT_EQ(f.textureWidth, c.texWidth);
    EXPECT_EQ(f.texturePicture->picture().width(), c.texWidth);
    EXPECT_EQ(f.outputPicture->picture().width(), c.texWidth);
    EXPECT_EQ(f.referencePicture->picture().width(), c.referenceWidth);
    EXPECT_EQ(f.size(), QSize(1024, 256));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(f.pos(), QPoint((screen.width() - 1024) / 2, (screen.height() - 256) / 2));
    // The proposed name is set even when that file could not be loaded.
    EXPECT_EQ(f.textureDialog.fileName, "example.bmp");
}

// An empty file is no error: it gives no message and a width of 0. A failed load also leaves 0, so
// only the message list tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    Files, StartupCases,
    ::testing::Values(
        StartCase{"ExampleMissing", File::Missing, File::Good,
                  {"Impossible d'ouvrir le fichier example.bmp."}, 0, 48},
        StartCase{"ReferenceMissing", File::Good, File::Missing,
                  {"Impossible d'ouvrir le fichier reference.bmp."}, 64, 0},
        StartCase{"BothMissing", File::Missing, File::Missing,
                  {"Impossible d'ouvrir le fichier example.bmp.", "Impossible d'ouvrir le fichier reference.bmp."},
                  0, 0},
        StartCase{"ExampleEmpty", File::Empty, File::Good, {}, 0, 48},
        StartCase{"ReferenceEmpty", File::Good, File::Empty, {}, 64, 0},
        StartCase{"ExampleWithoutSignature", File::NoSignature, File::Good, {"Image bitmap incorrecte."}, 0, 48},
        StartCase{"ReferenceTooShort", File::Good, File::TooShort, {"Erreur de lecture du flux."}, 64, 0},
        // Refused at once: a FIFO would wait for a writer forever.
        StartCase{"ExampleIsAFifo", File::Fifo, File::Good, {"Impossible d'ouvrir le fichier example.bmp."}, 0, 48},
        StartCase{"ReferenceIsAFifo", File::Good, File::Fifo, {"Impossible d'ouvrir le fichier reference.bmp."}, 64, 0},
        // Refused before any of it is allocated.
        StartCase{"ExampleLargerThanMemory", File::LargerThanMemory, File::Good, {"Mémoire insuffisante."}, 0, 48}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// A real error box makes its parent a native window before the window is
// placed; this presenter does the same, then records the box.
class NativeParentPresenter : public RecordingPresenter {
public:
    using RecordingPresenter::RecordingPresenter;
    void present(QWidget* parent, const QString& title, const QString& text) override
    {
        // winId() is called for its side effect, which is to create the native window; the value
        // is not needed. window() climbs to the top-level widget in case the parent is a child.
        if (parent)
            parent->window()->winId();
        RecordingPresenter::present(parent, title, text);
    }
};

// Where the frame lands once shown, for a start with or without a failed load.
class Placement : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Placement, FrameLandsWhereAStartWithoutErrorsPutsIt)
{
    const bool referenceMissing = GetParam();
    writeStartFiles();
    if (referenceMissing) {
        ASSERT_TRUE(QFile::remove(pathOf("reference.bmp")));
    }
    // The replacement records into the same boxes list. The previous presenter is kept and put
    // back right after open(), so only boxes raised during start-up go through the replacement.
    auto previous = SetErrorPresenter(std::make_unique<NativeParentPresenter>(boxes));
    MainWindow& f = open();
    SetErrorPresenter(std::move(previous));
    // Makes sure that the case took its intended path: without a box, no early native window would
    // have been made.
    ASSERT_EQ(boxes.size(), referenceMissing ? 1u : 0u);

    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint centredByClientSize((screen.width() - 1024) / 2, (screen.height() - 256) / 2);
    // The frame's corner, title bar included, lands on the point computed from the client size, so
    // the client area itself sits lower by the height of the title bar, if there is one.
    EXPECT_EQ(f.frameGeometry().topLeft(), centredByClientSize);
    EXPECT_EQ(f.size(), QSize(1024, 256));
}

INSTANTIATE_TEST_SUITE_P(Start, Placement, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AfterAFailedLoad" : "Clean");
                         });

TEST_F(WindowTest, ZeroLengthTextureLoadsAsAnEmptyBitmap)
{
    writeBytes("example.bmp", QByteArray());
    writeBitmap("reference.bmp", 48, 24);
    MainWindow& f = open();
    EXPECT_TRUE(boxes.empty());
    // The width alone cannot tell an empty bitmap from no picture at all, so the kind is checked
    // as well.
    EXPECT_EQ(f.texturePicture->picture().kind(), gyrelle::Picture::Kind::Bitmap);
    EXPECT_EQ(f.textureWidth, 0);
}

} // namespace
} // namespace gyrelle::app::testing
