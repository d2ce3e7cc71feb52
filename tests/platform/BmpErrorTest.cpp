// Broken and hostile files: every one ends in the platform's message, never
// in a crash, an out-of-bounds read or an attempt at a huge allocation.
#include "platform/Bitmap.h"
#include "platform/BmpFixture.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gyrelle;
using gyrelle::test::BmpRecipe;
using gyrelle::test::buildBmp;

namespace {

// Loads the bytes, drops the bitmap and gives the failure's text. An exception outside the
// Exception family, such as std::bad_alloc, is not turned into a message and fails the test.
std::string messageOf(const std::vector<uint8_t>& bytes)
{
    try {
        Bitmap::fromBytes(bytes.data(), bytes.size());
    } catch (const Exception& e) {
        return e.message();
    }
    return "(no error)";
}

// The valid file the broken ones start from. Three 8-bit pixels pad to a 4-byte row, so two rows
// take 8 bytes, and the full table of 256 colours lets colorsUsed stay 0.
BmpRecipe small8()
{
    BmpRecipe s;
    s.width = 3;
    s.height = 2;
    s.bitCount = 8;
    s.palette = std::vector<uint32_t>(256, 0x102030);
    s.pixels = std::vector<uint8_t>(8, 1);
    return s;
}

// Overwrites four bytes in little-endian order: 20 becomes 14 00 00 00 in hexadecimal. The caller
// must keep at + 4 within the file. Offset 14, used below, is where the information header starts
// with its own size.
void setU32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// kRead is expected where the data ends too soon, kBad where a header field is unacceptable,
// kMemory where the pixels would take too much room.
const std::string kRead = "Erreur de lecture du flux";
const std::string kBad = "Image bitmap incorrecte";
const std::string kMemory = "Mémoire insuffisante";

} // namespace

TEST(BmpErrors, MessageForEachKindOfBrokenHeader)
{
    // A case damages the recipe before the file is built, or the finished bytes afterwards, for
    // what the builder always writes correctly, such as the signature. Either step may be left
    // empty.
    struct Case {
        const char* what;
        std::function<void(BmpRecipe&)> recipe;
        std::function<void(std::vector<uint8_t>&)> bytes;
        std::string message;
    };
    // The last row changes nothing and must load, which shows that the other rows fail because of
    // their own edit. Height -2^31 is bad because it has no positive counterpart in 32 bits, while
    // one more than that is a legal top-down height and fails on memory instead.
    const Case cases[] = {
        {"no BM signature", {}, [](auto& f) { f[1] = 'A'; }, kBad},
        {"two planes", [](BmpRecipe& s) { s.planes = 2; }, {}, kBad},
        {"depth 2", [](BmpRecipe& s) { s.bitCount = 2; }, {}, kBad},
        {"header of 20 bytes", {}, [](auto& f) { setU32(f, 14, 20); }, kBad},
        {"JPEG compression", [](BmpRecipe& s) { s.compression = 4; }, {}, kBad},
        {"RLE8 at 4 bits", [](BmpRecipe& s) { s.compression = 1; s.bitCount = 4; s.palette.resize(16); }, {}, kBad},
        {"RLE4 at 8 bits", [](BmpRecipe& s) { s.compression = 2; }, {}, kBad},
        {"top-down RLE8", [](BmpRecipe& s) { s.compression = 1; s.height = -2; }, {}, kBad},
        {"bit fields at 8 bits", [](BmpRecipe& s) { s.compression = 3; s.masks = {1, 2, 4}; }, {}, kBad},
        {"mask with a hole",
         [](BmpRecipe& s) { s.bitCount = 16; s.palette.clear(); s.compression = 3; s.masks = {0x7C01, 0x03E0, 0x1F}; },
         {}, kBad},
        {"mask beyond 16 bits",
         [](BmpRecipe& s) { s.bitCount = 16; s.palette.clear(); s.compression = 3; s.masks = {0x1F0000, 0x03E0, 0x1F}; },
         {}, kBad},
        {"width 0", [](BmpRecipe& s) { s.width = 0; }, {}, kBad},
        {"negative width", [](BmpRecipe& s) { s.width = -3; }, {}, kBad},
        {"height 0", [](BmpRecipe& s) { s.height = 0; }, {}, kBad},
        {"height -2^31", [](BmpRecipe& s) { s.height = INT32_MIN; }, {}, kBad},
        {"core form at 16 bits", [](BmpRecipe& s) { s.headerSize = 12; s.bitCount = 16; s.palette.clear(); }, {}, kBad},
        {"header longer than the file", {}, [](auto& f) { setU32(f, 14, 0x7FFFFFFF); }, kRead},
        {"used colours beyond the file", [](BmpRecipe& s) { s.colorsUsed = 0xFFFFFFFF; }, {}, kRead},
        {"pixel offset beyond the file", [](BmpRecipe& s) { s.offBits = 0xFFFFFFF0; }, {}, kRead},
        {"huge picture, uncompressed",
         [](BmpRecipe& s) { s.width = INT32_MAX; s.height = INT32_MIN + 1; s.bitCount = 32; s.palette.clear(); }, {}, kMemory},
        {"huge picture, RLE8",
         [](BmpRecipe& s) { s.width = INT32_MAX; s.height = INT32_MAX; s.compression = 1; s.pixels = {0, 1}; }, {}, kMemory},
        {"no error", {}, {}, "(no error)"},
    };
    for (const Case& c : cases) {
        // A fresh recipe for each case, so that edits do not add up.
        BmpRecipe s = small8();
        // Calling an empty std::function would throw, hence the test here and for the bytes.
        if (c.recipe)
            c.recipe(s);
        std::vector<uint8_t> f = buildBmp(s);
        if (c.bytes)
            c.bytes(f);
        EXPECT_EQ(messageOf(f), c.message) << c.what;
    }
}

TEST(BmpErrors, ExceptionClasses)
{
    std::vector<uint8_t> f = buildBmp(small8());
    f[0] = 'X';
    EXPECT_THROW(Bitmap::fromBytes(f.data(), f.size()), EInvalidGraphic);
    // The signature is still broken here, yet a read error is expected: five bytes cannot hold the
    // 14-byte file header, and that comes first.
    EXPECT_THROW(Bitmap::fromBytes(f.data(), 5), EReadError);
    BmpRecipe s = small8();
    // Rows of 2^31 bytes, 2^31 - 1 of them: the product overflows 32 bits, so a size worked out in
    // that width could look small.
    s.width = INT32_MAX;
    s.height = INT32_MAX;
    f = buildBmp(s);
    EXPECT_THROW(Bitmap::fromBytes(f.data(), f.size()), EOutOfMemory);
}

// Cut after every byte: within the file header, the information header, the
// masks, the colour table and the rows, each cut is a read error.
TEST(BmpErrors, EveryTruncationIsAReadError)
{
    std::vector<BmpRecipe> recipes;
    recipes.push_back(small8());
    BmpRecipe core = small8();
    // The core form stores three bytes per colour instead of four, which moves every later cut.
    core.headerSize = 12;
    recipes.push_back(core);
    // Three 16-bit pixels take 6 bytes, padded to 8 for the single row. The masks follow the
    // 40-byte header as 12 separate bytes.
    BmpRecipe fields;
    fields.width = 3;
    fields.bitCount = 16;
    fields.compression = 3;
    fields.masks = {0xF800, 0x07E0, 0x001F};
    fields.pixels = std::vector<uint8_t>(8, 0x55);
    recipes.push_back(fields);
    BmpRecipe v5 = small8();
    v5.headerSize = 124;
    // Must agree with the five entries kept below, or the reader would look for a table of another
    // length.
    v5.colorsUsed = 5;
    v5.palette.resize(5);
    recipes.push_back(v5);
    for (const BmpRecipe& s : recipes) {
        const std::vector<uint8_t> whole = buildBmp(s);
        // The uncut file has to load, otherwise the cuts would prove nothing.
        EXPECT_EQ(messageOf(whole), "(no error)");
        // Runs up to the file less its last byte. In the 8-bit recipes that byte is row padding,
        // and losing it is still an error.
        for (size_t n = 1; n < whole.size(); ++n) {
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(n));
            EXPECT_EQ(messageOf(cut), kRead) << "header " << s.headerSize << ", cut at " << n;
        }
    }
}

TEST(BmpErrors, LimitOnPixelMemory)
{
    // The limit is shared by all bitmaps in the process, so it is put back at the end for later
    // tests.
    const size_t before = Bitmap::maxPixelBytes();
    // The picture needs exactly 8 bytes: a limit of 7 refuses it and a limit of 8 admits it, so
    // the limit itself is allowed. Bitmap::filled obeys the same limit as the reader.
    Bitmap::setMaxPixelBytes(7);
    EXPECT_EQ(messageOf(buildBmp(small8())), kMemory);
    EXPECT_THROW(Bitmap::filled(3, 2, 8, kBlack), EOutOfMemory);
    Bitmap::setMaxPixelBytes(8);
    EXPECT_EQ(messageOf(buildBmp(small8())), "(no error)");
    Bitmap::setMaxPixelBytes(before);
}
