// Pictures loaded by extension: the kind, the messages of a failed load, and
// a failed load leaving the picture as it was.
#include "platform/Picture.h"
#include "platform/BmpFixture.h"
#include "platform/Exceptions.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

using namespace gyrelle;
using gyrelle::test::BmpRecipe;
using gyrelle::test::buildBmp;
using gyrelle::test::TempFolder;

namespace {

// Returns the message of a failed load so that tables can compare it as text. A load that
// unexpectedly succeeds gives "(no error)", which matches none of the expected messages, and a
// throw of a type not derived from Exception escapes and fails the test.
std::string loadMessage(Picture& p, const std::string& name)
{
    try {
        p.loadFromFile(name);
    } catch (const Exception& e) {
        return e.message();
    }
    return "(no error)";
}

// Rows of three bytes per pixel are rounded up to a multiple of four: width 6 needs 18 bytes and
// takes 20, so 6 × 3 pixels make 60 bytes. resize() fills them with zeros, which is why the loaded
// pixels are black.
std::vector<uint8_t> bmp(int32_t width, int32_t height)
{
    BmpRecipe s;
    s.width = width;
    s.height = height;
    s.pixels.resize(size_t((width * 3 + 3) / 4 * 4) * size_t(height));
    return buildBmp(s);
}

// One directory entry and no real image: 6 bytes of header and 16 of entry put the image at offset
// 22, and its 8 bytes of 0x11 end the file at 30. A width or height of 0 stands for 256, since the
// field is a single byte.
std::vector<uint8_t> icon(uint8_t width, uint8_t height)
{
    std::vector<uint8_t> f;
    gyrelle::test::put16(f, 0);
    gyrelle::test::put16(f, 1);
    gyrelle::test::put16(f, 1);
    f.insert(f.end(), {width, height, 0, 0});
    gyrelle::test::put16(f, 1);
    gyrelle::test::put16(f, 32);
    gyrelle::test::put32(f, 8);  // image bytes
    gyrelle::test::put32(f, 22); // image offset
    f.resize(30, 0x11);
    return f;
}

// The frame is in hundredths of a millimetre, so 2540 is 25.4 mm, one inch, which the tests expect
// as 96 pixels. The signature must fall at offset 40: 8 bytes of record start, 16 of bounds, 16 of
// frame. The file is zero-filled to the 128 bytes it declares.
std::vector<uint8_t> emf(int32_t frameRight, int32_t frameBottom)
{
    std::vector<uint8_t> f;
    using gyrelle::test::put32;
    put32(f, 1);   // EMR_HEADER
    put32(f, 108); // record size
    for (int i = 0; i < 4; ++i)
        put32(f, 0); // bounds
    put32(f, 0);
    put32(f, 0);
    put32(f, uint32_t(frameRight));
    put32(f, uint32_t(frameBottom));
    put32(f, 0x464D4520); // " EMF"
    put32(f, 0x10000);
    put32(f, 128); // file bytes
    f.resize(128, 0);
    return f;
}

// The size in pixels follows from the units per inch: 1440 units at 1440 per inch are one inch, 96
// pixels, and 96 units at 96 per inch give the same.
std::vector<uint8_t> placeableWmf(int16_t right, int16_t bottom, uint16_t inch)
{
    std::vector<uint8_t> f;
    using gyrelle::test::put16;
    using gyrelle::test::put32;
    put32(f, 0x9AC6CDD7);
    put16(f, 0);
    put16(f, 0);
    put16(f, 0);
    put16(f, uint16_t(right));
    put16(f, uint16_t(bottom));
    put16(f, inch);
    put32(f, 0);
    uint16_t sum = 0;
    // The checksum is the XOR of the ten 16-bit little-endian words before it, bytes 0 to 19, so
    // it has to be computed after every other field of the placeable header is in place.
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(f[i] | (f[i + 1] << 8));
    put16(f, sum);
    put16(f, 1); // METAHEADER: type, header size in words
    put16(f, 9);
    // 22 bytes of placeable header, then the 18 bytes that the METAHEADER declares as 9 words.
    f.resize(22 + 18, 0);
    return f;
}

} // namespace

TEST(Picture, ExtensionIsAfterTheLastDotOfTheLastName)
{
    // A dot counts only after the last separator, so "dir.d/noext" has no extension, while a
    // leading dot does count: "dir/.bmp" gives "bmp". The letters keep their case, as the error
    // messages quote them.
    const std::pair<const char*, const char*> cases[] = {
        {"example.bmp", "bmp"}, {"/a/b/tex.BMP", "BMP"}, {"a.tar.gz", "gz"},   {"noext", ""},
        {"dir.d/noext", ""},    {"dir/.bmp", "bmp"},     {"trailing.", ""},    {"", ""},
        {"C:\\sky\\tex.bmp", "bmp"},
    };
    for (auto [name, ext] : cases)
        EXPECT_EQ(pictureExtension(name), ext) << name;
}

TEST(Picture, LoadsByExtensionInAnyCase)
{
    TempFolder dir;
    dir.write("tex.BmP", bmp(6, 3));
    dir.write("a.ICO", icon(0, 48));
    dir.write("m.emf", emf(2540, 1270)); // 1 × 0.5 inch
    dir.write("m.wmf", placeableWmf(1440, 720, 1440));
    dir.write("wmf-in.emf", placeableWmf(96, 48, 96)); // the content decides the metafile form
    Picture p;
    EXPECT_EQ(p.width(), 0);
    p.loadFromFile(dir / "tex.BmP");
    EXPECT_EQ(p.kind(), Picture::Kind::Bitmap);
    EXPECT_EQ(p.width(), 6);
    EXPECT_EQ(p.height(), 3);
    // The last column of the last row, to show that the whole picture can be reached.
    EXPECT_EQ(p.bitmap().pixel(5, 2), kBlack);

    p.loadFromFile(dir / "a.ICO");
    EXPECT_EQ(p.kind(), Picture::Kind::Icon);
    EXPECT_EQ(p.width(), 256);
    EXPECT_EQ(p.height(), 48);
    EXPECT_FALSE(p.hasBitmap());

    p.loadFromFile(dir / "m.emf");
    EXPECT_EQ(p.kind(), Picture::Kind::Metafile);
    EXPECT_EQ(p.width(), 96);
    EXPECT_EQ(p.height(), 48);
    p.loadFromFile(dir / "m.wmf");
    EXPECT_EQ(p.width(), 96);
    EXPECT_EQ(p.height(), 48);
    p.loadFromFile(dir / "wmf-in.emf");
    EXPECT_EQ(p.width(), 96);
}

TEST(Picture, NoPixelsInAnIconOrMetafile)
{
    TempFolder dir;
    dir.write("a.ico", icon(32, 32));
    Picture p;
    p.loadFromFile(dir / "a.ico");
    try {
        p.bitmap();
        FAIL() << "no exception";
    } catch (const EUnsupportedOperation& e) {
        EXPECT_EQ(e.message(), "Impossible de modifier que les images comportant un bitmap");
    }
    // bitmap() has a const and a non-const overload; both must refuse, so the second is reached
    // through a const reference.
    const Picture& c = p;
    EXPECT_THROW(c.bitmap(), EUnsupportedOperation);
}

TEST(Picture, MessageTable)
{
    TempFolder dir;
    std::vector<uint8_t> notBm = bmp(2, 2);
    // Each bad file breaks one early check: here the "BM" signature, below a file ending inside
    // its 14-byte header, an icon of type 2 instead of 1, and 100 zero bytes without an EMF
    // signature.
    notBm[0] = 'P';
    dir.write("bad.bmp", notBm);
    dir.write("short.bmp", {'B', 'M', 0, 0});
    dir.write("bad.ico", {0, 0, 2, 0, 1, 0});
    dir.write("bad.emf", std::vector<uint8_t>(100, 0));
    std::vector<uint8_t> wrongSum = placeableWmf(10, 10, 96);
    // Byte 20 is the low byte of the stored checksum; flipping one bit leaves the rest of the
    // header valid.
    wrongSum[20] ^= 1;
    dir.write("bad.wmf", wrongSum);
    BmpRecipe huge;
    huge.width = INT32_MAX;
    huge.height = INT32_MAX;
    dir.write("huge.bmp", buildBmp(huge));
    // A valid BMP under another name: the extension alone chooses the loader. The .Png case below
    // names a file that does not exist, so the extension must be judged before the file is opened.
    dir.write("a.jpg", bmp(2, 2));
    std::filesystem::create_directory(dir / "folder.bmp");

    const std::pair<std::string, std::string> cases[] = {
        {"missing.bmp", "Impossible d'ouvrir le fichier missing.bmp"},
        {dir / "missing.bmp", "Impossible d'ouvrir le fichier " + (dir / "missing.bmp")},
        {dir / "folder.bmp", "Impossible d'ouvrir le fichier " + (dir / "folder.bmp")},
        {dir / "missing.ico", "Impossible d'ouvrir le fichier " + (dir / "missing.ico")},
        {dir / "a.jpg", "Extension de fichier graphique inconnue (.jpg)"},
        {dir / "never-opened.Png", "Extension de fichier graphique inconnue (.Png)"},
        {dir / "noext", "Extension de fichier graphique inconnue (.)"},
        {dir / "bad.bmp", "Image bitmap incorrecte"},
        {dir / "short.bmp", "Erreur de lecture du flux"},
        {dir / "huge.bmp", "Mémoire insuffisante"},
        {dir / "bad.ico", "Image icône incorrecte"},
        {dir / "bad.emf", "MetaFichier incorrect"},
        {dir / "bad.wmf", "MetaFichier incorrect"},
    };
    for (const auto& [name, message] : cases) {
        Picture p;
        EXPECT_EQ(loadMessage(p, name), message) << name;
    }
}

TEST(Picture, FailedLoadLeavesThePictureAsItWas)
{
    TempFolder dir;
    dir.write("good.bmp", bmp(4, 2));
    // Fourteen bytes of file header, then an info header that declares 40 bytes and ends after 4.
    dir.write("bad.bmp", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40, 0, 0, 0});
    dir.write("bad.ico", {1});
    Picture p;
    p.loadFromFile(dir / "good.bmp");
    // Taken after the good load, so the loop sees a change made by a failing one. All four
    // failures hit the same picture in turn: cut data, a one-byte icon, no file, an unknown
    // extension.
    const uint64_t generation = p.generation();
    for (const char* name : {"bad.bmp", "bad.ico", "missing.bmp", "x.gif"}) {
        EXPECT_THROW(p.loadFromFile(dir / name), Exception) << name;
        EXPECT_EQ(p.kind(), Picture::Kind::Bitmap);
        EXPECT_EQ(p.width(), 4);
        EXPECT_EQ(p.generation(), generation);
    }
}

TEST(Picture, ZeroLengthBitmapIsEmptyWithoutError)
{
    TempFolder dir;
    dir.write("empty.bmp", {});
    Picture p;
    p.loadFromFile(dir / "empty.bmp");
    // An empty file still gives a picture of the bitmap kind, so bitmap() returns a 0-wide bitmap
    // instead of throwing as it does for an icon.
    EXPECT_EQ(p.kind(), Picture::Kind::Bitmap);
    EXPECT_EQ(p.width(), 0);
    EXPECT_EQ(p.bitmap().width(), 0);
}

TEST(Picture, EveryChangeMovesTheGeneration)
{
    TempFolder dir;
    dir.write("a.bmp", bmp(1, 1));
    Picture p;
    uint64_t g = p.generation();
    // Compares with the last generation seen and then remembers the new one, so each check covers
    // only the change just before it.
    const auto moved = [&] {
        const bool m = p.generation() != g;
        g = p.generation();
        return m;
    };
    p.loadFromFile(dir / "a.bmp");
    EXPECT_TRUE(moved());
    p.setBitmap(Bitmap::filled(2, 2, 24, kWhite));
    EXPECT_TRUE(moved());
    EXPECT_EQ(p.width(), 2);
    p.clear();
    EXPECT_TRUE(moved());
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.width(), 0);
}
