// The headers of a FITS file looked at before cfitsio and wcslib see them:
// every header of the file, data units skipped by their announced size, and
// only the header bytes judged.
#include "imagefiles/FitsHeaderCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle::imagefiles::testing {
namespace {

// A header of the given cards, END, padded to its blocks.
std::string header(const std::vector<std::string>& cards)
{
    // A card holds 80 characters, so a shorter one is filled with spaces and a longer one is cut.
    // A test card that has to fill its card exactly must therefore count the keyword part too: the
    // 10 characters of "TTYPE1  = " plus 70 letters make 80.
    std::string h;
    for (const std::string& c : cards) h += (c + std::string(80, ' ')).substr(0, 80);
    h += "END" + std::string(77, ' ');
    // The length is rounded up to whole blocks of 2880 bytes, 36 cards each. Five cards and END
    // are 480 bytes and become 2880; a header that already ends on a block boundary gains nothing.
    h.resize((h.size() + 2879) / 2880 * 2880, ' ');
    return h;
}

// Runs the check over a file held in memory and returns its complaint, or an empty optional when
// it has none.
std::optional<std::string> faultOf(const std::string& file)
{
    return fitsHeaderFault(
        [&](uint64_t at, uint8_t* into, size_t length) {
            // Reads like a file that may end early: a request that crosses the end gets what is
            // left, one past the end gets 0 bytes. The position is compared first because the
            // unsigned subtraction would wrap. A header cut to 1000 bytes gives 1000 when 2880 are
            // asked for at 0.
            const size_t n = at < file.size() ? std::min<size_t>(length, file.size() - size_t(at)) : 0;
            std::memcpy(into, file.data() + at, n);
            return n;
        },
        file.size());
}

TEST(FitsHeaderCheck, OnlyHeaderBytesThatAreNoTextOrUnclosedQuotesAreFaults)
{
    // The order of the cards matters: NAXIS is the third, and a NUL is put into it by offset
    // below. The axes announce 100 × 40 samples of one byte, which is the 4000 bytes of data that
    // follow.
    const std::string primary = header({"SIMPLE  =                    T", "BITPIX  =                    8",
                                        "NAXIS   =                    2", "NAXIS1  =                  100",
                                        "NAXIS2  =                   40"});
    // 4000 data bytes, every byte value: two blocks, never judged.
    std::string data(5760, '\0');
    // The remaining 1760 bytes stay zero as padding. NULs and control bytes here would be reported
    // if the walk took data for a header, so the cases without a fault also test the skipping.
    for (size_t i = 0; i < 4000; ++i) data[i] = char(i % 256);
    // The table announces 4 × 48 = 192 bytes, which fill one block of zeros. The card under test
    // is the ninth, at byte 640 of the extension, and the case that cuts a quote short relies on
    // that offset.
    const auto extension = [](const std::string& card) {
        return header({"XTENSION= 'BINTABLE'", "BITPIX  =                    8", "NAXIS   =                    2",
                       "NAXIS1  =                    4", "NAXIS2  =                   48",
                       "PCOUNT  =                    0", "GCOUNT  =                    1",
                       "TFIELDS =                    1", card})
               + std::string(2880, '\0');
    };
    struct Case {
        const char* what;
        std::string file;
        // A piece of the expected message, searched for anywhere in it.
        const char* says; // nullptr: no fault
    };
    std::string nulInPrimary = primary;
    // Byte 180 of the file: position 20 of the third card, among the spaces before its value. It
    // also lies within the first 1000 bytes, so the shortened header still contains it.
    nulInPrimary[80 * 2 + 20] = '\0';
    // A NUL is appended as a separate character because a string built from a plain literal would
    // end there. In the last case the announced data runs past the end of the file, so the NUL in
    // the table behind it is never reached and no fault is expected.
    const Case cases[] = {
        {"a clean image and table", primary + data + extension("TFORM1  = 'E       '"), nullptr},
        {"an accented letter in a comment", primary + data + extension("COMMENT  caf\xc3\xa9"), nullptr},
        {"a quote within a value", primary + data + extension("TTYPE1  = 'it''s'"), nullptr},
        {"a NUL in the primary header", nulInPrimary + data, "unit 1 holds a byte that is not text (card NAXIS)"},
        {"a NUL in the table's header, past the image's data",
         primary + data + extension(std::string("TFORM1  = 'E") + '\0' + "   '"), "unit 2 holds a byte"},
        {"a control byte in a keyword", primary + data + extension("TF\x01RM1  = 'E'"), "card TF?RM1"},
        {"a value that never closes", primary + data + extension("TTYPE1  = 'SIGNAL"),
         "TTYPE1 of unit 2 has a text value without its closing quote"},
        {"a name that is no quoted text and fills the card", primary + data + extension("TTYPE1  = " + std::string(70, 'A')),
         "TTYPE1 of unit 2 has a value of 70 characters"},
        {"the same after an '=' without its space", primary + data + extension("TTYPE1  =" + std::string(71, 'A')),
         "TTYPE1 of unit 2 has a value of 71 characters"},
        {"a word of 30 letters where a number is read", primary + data + extension("LASTPIX = " + std::string(30, 'x')),
         "LASTPIX of unit 2 has a value of 30 characters"},
        {"a table of a billion columns", primary + data + extension("TFIELDS =           1000000000"),
         "TFIELDS of unit 2 gives 1000000000 columns"},
        {"a long number", primary + data + extension("TZERO1  = -1.2345678901234567890123456789012E+00"), nullptr},
        {"a number that fills the card", primary + data + extension("TZERO1  = " + std::string(68, '1')), nullptr},
        // Where the walk cannot go on, the library is left to say why.
        {"a header cut short", primary.substr(0, 1000), nullptr},
        // The cards a last block cut short holds are judged all the same.
        {"a fault in a header cut short", nulInPrimary.substr(0, 1000), "card NAXIS"},
        {"a quote cut by the end of the file",
         primary + data + extension("TTYPE1  = 'SIGNAL'").substr(0, 80 * 8 + 15), "TTYPE1 of unit 2"},
        {"not a FITS file", std::string(2880, '\x01'), nullptr},
        // The library looks past a header that gives no size for the next.
        {"a primary header whose BITPIX is garbled",
         header({"SIMPLE  =                    T", "BITPIX $=                   16", "NAXIS   =                    0"})
             + extension("TTYPE1  =" + std::string(71, '\xa1')),
         "unit 1 does not give the size of its data"},
        {"data larger than the file", header({"SIMPLE  =                    T", "BITPIX  =                    8",
                                              "NAXIS   =                    1", "NAXIS1  =          99999999999"})
                                          + extension(std::string("TFORM1  = 'E") + '\0'),
         nullptr},
    };
    for (const Case& c : cases) {
        const auto fault = faultOf(c.file);
        if (!c.says) {
            // The message is only built when the expectation fails, so the optional is
            // dereferenced only when it holds a fault.
            EXPECT_FALSE(fault) << c.what << ": " << *fault;
        } else if (!fault) {
            // Handled before the search below, which needs a fault to look in. The failure does
            // not end the test, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no fault found";
        } else {
            EXPECT_NE(fault->find(c.says), std::string::npos) << c.what << ": " << *fault;
        }
    }
}

} // namespace
} // namespace gyrelle::imagefiles::testing
