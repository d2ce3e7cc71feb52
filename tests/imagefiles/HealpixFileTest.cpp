// HEALPix maps in FITS files: what other tools write reads as the same map,
// what this program writes reads back exactly, and every table that does not
// hold the map its header announces is refused with the reason.
#include "HealpixFixtures.h"
#include "imagefiles/HealpixFile.h"
#include "imagefiles/RasterBudget.h"
#include "platform/Exceptions.h"
#include "platform/PictureBudget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gyrelle::imagefiles::testing {
namespace {

// Runs HEALPix maps held in memory through HealpixReader and checks values, header fields, refusal
// messages and limits. The bytes come either from WrittenMap, which calls the program's own
// writer, or from TableBytes, which has cfitsio build a table from a description. ReadBytes turns
// them into pixels, and ReadFailure wraps it so that a refusal becomes a string to compare. Holes
// are expected as NaN, which compares unequal to itself, so values go through ExpectSameValues.
// The limits test changes the raster byte limit and has to put it back.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The reader is a temporary that ends with this expression, so callers use the returned pixels
// after it is gone.
HealpixPixels ReadBytes(const std::vector<uint8_t>& bytes)
{
    return HealpixReader::openBytes(bytes.data(), bytes.size())->read();
}

// An empty string means the bytes were read as a map. Only the program's own Exception is turned
// into text; anything else thrown escapes and fails the test.
std::string ReadFailure(const std::vector<uint8_t>& bytes)
{
    try {
        ReadBytes(bytes);
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

// NaN stands for itself.
void ExpectSameValues(const float* got, const std::vector<float>& want, const std::string& what)
{
    // The length comes from `want` alone: `got` must point to at least that many values, and extra
    // ones go unnoticed. Equality is exact, without tolerance.
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << what << " at " << i;
        else
            EXPECT_EQ(got[i], want[i]) << what << " at " << i;
    }
}

// Steps of a quarter from -3 are exact in a float at the sizes used here, so a round trip can be
// compared exactly: v[0] is -3, v[1] is -2.75 and v[12] is 0.
std::vector<float> Ramp(size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = 0.25f * float(i) - 3.0f;
    return v;
}

TEST(HealpixFile, WrittenMapsReadBackExactlyWithTheirHeader)
{
    struct Case {
        const char* what;
        HealpixWriteForm form;
    };
    const Case cases[] = {
        {"grey RING", {2, false, 1, ""}},
        {"grey NESTED", {4, true, 1, "G"}},
        {"RGB RING, Nside not a power of two", {3, false, 3, ""}},
    };
    for (const Case& c : cases) {
        // Twelve base faces of Nside x Nside pixels, times the channels: the RGB case at Nside 3
        // has 12 * 9 * 3 = 324 values. They lie pixel by pixel, so in that case values[5] is the
        // last channel of pixel 1.
        std::vector<float> values = Ramp(size_t(12 * c.form.nside * c.form.nside * c.form.channels));
        values[5] = kNaN; // written UNSEEN, read as a hole
        // As large in magnitude as the UNSEEN marker, about -1.6375e30, yet an ordinary value: it
        // must come back as it is and not as a hole.
        values[6] = -1.0e30f;
        const std::vector<uint8_t> bytes = WrittenMap(c.form, values);
        // FITS files are made of 2880-byte blocks, so the last one has to be padded out.
        EXPECT_EQ(bytes.size() % 2880, 0u) << c.what;
        const auto reader = HealpixReader::openBytes(bytes.data(), bytes.size());
        const HealpixHeader& h = reader->header();
        EXPECT_EQ(h.nside, c.form.nside) << c.what;
        EXPECT_EQ(h.nested, c.form.nested) << c.what;
        EXPECT_EQ(h.channels, c.form.channels) << c.what;
        EXPECT_EQ(h.coordsys, c.form.coordsys) << c.what;
        EXPECT_FALSE(h.partial) << c.what;
        const HealpixPixels map = reader->read();
        ExpectSameValues(map.values(), values, c.what);
    }
}

TEST(HealpixFile, FormsOtherToolsWriteReadAsTheSameMap)
{
    const int64_t nside = 16, pixels = 12 * nside * nside;
    std::vector<double> ramp(static_cast<size_t>(pixels));
    // Whole numbers from -40 to 56, exact in each column type used below. The period of 97 does
    // not divide a row of 1024, so the second row starts at 14 instead of -40 and swapped or
    // repeated rows would show.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = double(i % 97) - 40;
    std::vector<float> want(ramp.begin(), ramp.end());
    const std::vector<std::pair<std::string, std::string>> ring{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "RING"}};

    struct Case {
        const char* what;
        TableFile file;
        std::vector<float> want;
    };
    // The nested braces follow TableFile's member order: text keywords, integer keywords, real
    // keywords, columns, row count.
    std::vector<Case> cases;
    // Rows of 1024 values, as healpy writes large maps, of doubles.
    cases.push_back({"1024D rows", {ring, {{"NSIDE", nside}}, {}, {{"TEMPERATURE", "1024D", ramp}}, pixels / 1024}, want});
    // A double too small for a normal float reads as zero, as a stored
    // float of that size does, so the map writes and reads back unchanged.
    {
        std::vector<double> tiny = ramp;
        // Below the smallest normal float, about 1.18e-38, but still within the subnormals, so a
        // plain cast would leave a tiny nonzero value.
        tiny[5] = 1e-42;
        std::vector<float> zero = want;
        zero[5] = 0;
        cases.push_back({"D below float's normal range", {ring, {{"NSIDE", nside}}, {}, {{"T", "D", tiny}}, pixels}, zero});
    }
    // Integers, scaled, with a null value: a hole.
    {
        std::vector<double> raw = ramp;
        // The null value is compared in stored form. The column is handed over scaled, as -999 *
        // 0.5 + 100 = -399.5, and cfitsio's inverse, (-399.5 - 100) / 0.5, stores -999 again,
        // which TNULL1 then matches.
        raw[10] = -999;
        std::vector<float> scaled(want);
        for (float& v : scaled) v = v * 0.5f + 100.0f;
        // Set after the scaling loop, for a null pixel has no scaled value.
        scaled[10] = kNaN;
        TableFile t{ring, {{"NSIDE", nside}, {"TNULL1", -999}}, {}, {{"COUNTS", "J", raw}}, pixels};
        t.reals = {{"TSCAL1", 0.5}, {"TZERO1", 100.0}};
        // cfitsio scales on the way in as well: give it the scaled values.
        for (size_t i = 0; i < raw.size(); ++i) t.columns[0].values[i] = raw[i] * 0.5 + 100.0;
        cases.push_back({"scaled J with TNULL", t, scaled});
    }
    // No NSIDE: the length of a full-sky table gives it.
    cases.push_back({"no NSIDE", {ring, {}, {}, {{"SIGNAL", "E", ramp}}, pixels}, want});
    // UNSEEN values are holes; further columns (polarisation) are left out.
    {
        std::vector<double> unseen = ramp;
        unseen[3] = double(kHealpixUnseen);
        std::vector<float> holes = want;
        holes[3] = kNaN;
        cases.push_back({"UNSEEN and Q, U columns",
                         {ring,
                          {{"NSIDE", nside}},
                          {},
                          {{"I_STOKES", "E", unseen}, {"Q_STOKES", "E", ramp}, {"U_STOKES", "E", ramp}},
                          pixels},
                         holes});
    }
    // A partial map: pixel numbers, then values; the rest is a hole.
    {
        // Indexes are pixel numbers in the file's own ordering, NESTED here; the reader is not
        // expected to renumber them to RING. The list names 3000 before 7, so values must follow
        // their numbers and not their rows.
        std::vector<float> partial(static_cast<size_t>(pixels), kNaN);
        partial[7] = 1.5f;
        partial[3000] = -2.5f;
        cases.push_back({"explicit pixel list",
                         {{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "NESTED"}, {"INDXSCHM", "EXPLICIT"}, {"OBJECT", "PARTIAL"}},
                          {{"NSIDE", nside}},
                          {},
                          {{"PIXEL", "J", {3000, 7}}, {"SIGNAL", "E", {-2.5, 1.5}}},
                          2},
                         partial});
    }
    // A range of pixels given by FIRSTPIX and LASTPIX.
    {
        // Row 0 belongs to pixel FIRSTPIX, not to pixel 0, and the two rows fill 100 to 101
        // inclusive.
        std::vector<float> range(static_cast<size_t>(pixels), kNaN);
        range[100] = 4;
        range[101] = 5;
        cases.push_back({"FIRSTPIX … LASTPIX",
                         {ring, {{"NSIDE", nside}, {"FIRSTPIX", 100}, {"LASTPIX", 101}}, {}, {{"SIGNAL", "E", {4, 5}}}, 2},
                         range});
    }
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = TableBytes(c.file);
        HealpixPixels map;
        try {
            map = ReadBytes(bytes);
        } catch (const Exception& e) {
            // A refused form is recorded and skipped, so the remaining forms are still tried.
            ADD_FAILURE() << c.what << ": " << e.message();
            continue;
        }
        // For the table without NSIDE this checks the derived value: 3072 / 12 = 256 = 16^2.
        EXPECT_EQ(map.header.nside, nside) << c.what;
        EXPECT_EQ(map.header.channels, 1) << c.what;
        ExpectSameValues(map.values(), c.want, c.what);
    }
}

TEST(HealpixFile, TablesThatDoNotHoldTheAnnouncedMapAreRefusedWithTheReason)
{
    const std::vector<double> twelve(12, 1.0), thirteen(13, 1.0), fortyEight(48, 1.0);
    struct Case {
        const char* what;
        TableFile file;
        std::string message;
    };
    // Columns with no values still have their rows, since TableBytes creates the table with the
    // given row count. NSIDE 3 therefore gets 108 = 12 * 3^2 rows, leaving the ordering as the
    // only thing to refuse. NSIDE 2^40 also disagrees with its 12 rows, so its message shows that
    // the range is checked before the length; squaring it would not fit 64 bits.
    const Case cases[] = {
        {"NSIDE and length disagree",
         {{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "RING"}}, {{"NSIDE", 2}}, {}, {{"SIGNAL", "E", twelve}}, 12},
         "HEALPix file is damaged (NSIDE 2 needs 12 x 2^2 = 48 pixels, but the table holds 12)"},
        {"no NSIDE and a length of no map",
         {{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "RING"}}, {}, {}, {{"SIGNAL", "E", thirteen}}, 13},
         "HEALPix file is damaged (it does not say its NSIDE)"},
        {"NESTED at an Nside no power of two",
         {{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "NESTED"}}, {{"NSIDE", 3}}, {}, {{"SIGNAL", "E", {}}}, 108},
         "HEALPix file is damaged (NSIDE 3 is not a power of two, as NESTED ordering needs)"},
        {"no ORDERING",
         {{{"PIXTYPE", "HEALPIX"}}, {{"NSIDE", 1}}, {}, {{"SIGNAL", "E", twelve}}, 12},
         "HEALPix file is damaged (it does not say its ORDERING, RING or NESTED)"},
        {"NSIDE beyond any grid",
         {{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "RING"}}, {{"NSIDE", int64_t(1) << 40}}, {}, {{"SIGNAL", "E", twelve}}, 12},
         "HEALPix file is damaged (NSIDE 1099511627776 is not from 1 to 536870912)"},
        {"a pixel number off the grid",
         {{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "RING"}, {"INDXSCHM", "EXPLICIT"}},
          {{"NSIDE", 1}},
          {},
          {{"PIXEL", "J", {12}}, {"SIGNAL", "E", {1}}},
          1},
         "HEALPix file is damaged (pixel number 12 is outside NSIDE 1's 0 … 11)"},
        {"more listed pixels than the grid has",
         {{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "RING"}, {"INDXSCHM", "EXPLICIT"}},
          {{"NSIDE", 1}},
          {},
          {{"PIXEL", "J", {}}, {"SIGNAL", "E", {}}},
          13},
         "HEALPix file is damaged (NSIDE 1 has 12 pixels, but the table lists 13)"},
        {"text for values",
         {{{"PIXTYPE", "HEALPIX"}, {"ORDERING", "RING"}}, {{"NSIDE", 1}}, {}, {{"NAME", "8A", {}}}, 12},
         "HEALPix file is damaged (column 1 does not hold numbers)"},
        {"no HEALPix header",
         {{{"ORDERING", "RING"}}, {{"NSIDE", 2}}, {}, {{"SIGNAL", "E", fortyEight}}, 48},
         "the file is not a HEALPix map (no header says PIXTYPE = 'HEALPIX')"},
    };
    // A table wrongly accepted yields an empty string, which equals none of these messages.
    for (const Case& c : cases) EXPECT_EQ(ReadFailure(TableBytes(c.file)), c.message) << c.what;
}

TEST(HealpixFile, CutAnywhereIsTruncatedOrDamagedNeverAMap)
{
    const std::vector<float> values = Ramp(12 * 16 * 3);
    const std::vector<uint8_t> whole = WrittenMap({4, false, 3, ""}, values);
    // The uncut file must read first, or the refusals below would prove nothing about cutting.
    ASSERT_EQ(ReadFailure(whole), "");
    // Two header blocks, then the pixels; only the zeros that pad the last
    // block may go missing, and the map is then whole.
    const size_t dataEnd = 2 * 2880 + values.size() * 4;
    // The 576 values take 2304 bytes, so the data ends at 8064 and the padding runs to 8640. The
    // first size keeps no padding at all.
    for (size_t size = dataEnd; size < whole.size(); size += 97) {
        const HealpixPixels map = ReadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
        ExpectSameValues(map.values(), values, "padding cut");
    }
    // Starts with an empty file. Steps of 97 share no factor with 80-byte header cards or 4-byte
    // values, so cuts fall at varying places inside both; the last, at 8051 bytes, is 13 short of
    // the data's end.
    for (size_t size = 0; size < dataEnd; size += 97) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        const std::string message = ReadFailure(cut);
        // rfind from position 0 tests only for a prefix. Which refusal comes depends on where the
        // cut falls, but an empty message, meaning a map was returned, passes none of the three.
        EXPECT_TRUE(message == "HEALPix file is truncated" || message.rfind("HEALPix file is damaged (", 0) == 0
                    || message.rfind("the file is not a HEALPix map", 0) == 0)
            << size << " bytes: \"" << message << "\"";
    }
}

TEST(HealpixFile, TheLimitsHoldBeforeTheMapIsAllocated)
{
    // Counted as a 4 Nside x 3 Nside picture: 12 Nside^2 pixels.
    const std::vector<uint8_t> bytes = WrittenMap({8, false, 1, ""}, Ramp(12 * 64));
    {
        // The limit is inclusive: 768 pixels pass at 768 and are refused at 767. Each scope object
        // has its own block, so the first is gone before the second is made.
        const PixelLimitScope limit(12 * 64);
        EXPECT_NO_THROW(ReadBytes(bytes));
    }
    {
        const PixelLimitScope limit(12 * 64 - 1);
        EXPECT_THROW(ReadBytes(bytes), EPixelLimit);
    }
    const uint64_t saved = maxRasterBytes();
    // One byte less than the 768 floats need, 3071 against 3072. The check after it does not leave
    // the test when it fails, so the saved limit is restored either way.
    setMaxRasterBytes(12 * 64 * 4 - 1);
    EXPECT_THROW(ReadBytes(bytes), EOutOfMemory);
    setMaxRasterBytes(saved);
    // A header announcing a map that its file does not hold is refused
    // before anything of that size is allocated.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 2 * 2880);
    std::string text(cut.begin(), cut.end());
    const size_t at = text.find("NAXIS2  =");
    ASSERT_NE(at, std::string::npos);
    // A fixed-format number fills 20 columns after the keyword and "= ", right-aligned. Replacing
    // exactly 20 characters keeps the cards after it in place.
    text.replace(at + 10, 20, "           805306368");
    const size_t nside = text.find("NSIDE   =");
    // Row count and NSIDE must change together: 12 * 8192^2 = 805306368. With the two in agreement
    // the header is consistent, and only the absent pixels, over 3 GB as floats, are left to
    // refuse.
    text.replace(nside + 10, 20, "                8192");
    EXPECT_EQ(ReadFailure(std::vector<uint8_t>(text.begin(), text.end())), "HEALPix file is truncated");
}

} // namespace
} // namespace gyrelle::imagefiles::testing
