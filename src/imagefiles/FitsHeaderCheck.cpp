#include "imagefiles/FitsHeaderCheck.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace gyrelle::imagefiles {

namespace {

constexpr size_t kCard = 80;
constexpr size_t kBlock = 2880;

// Where a card's value starts, as cfitsio reads it: after the '=' in column
// 9 (a space after it is usual, not required), or after the first '=' of a
// long-keyword (HIERARCH) card; npos for a card without a value.
size_t valueStart(std::string_view card)
{
    if (card.substr(0, 9) == "HIERARCH ") {
        const size_t equals = card.find('=');
        return equals == std::string_view::npos ? equals : equals + 1;
    }
    return card.size() > 9 && card[8] == '=' ? 9 : std::string_view::npos;
}

std::string keywordOf(std::string_view card)
{
    std::string key;
    for (char c : card.substr(0, 8))
        key += c >= 0x20 && c <= 0x7e ? c : '?';
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    return key.empty() ? std::string("(blank)") : key;
}

// The integer value of a "KEY     = n" card, if it is one.
std::optional<long long> integerOf(std::string_view card)
{
    const size_t start = valueStart(card);
    const size_t at = start == std::string_view::npos ? start : card.find_first_not_of(' ', start);
    if (at == std::string_view::npos)
        return std::nullopt;
    long long value = 0;
    const char* first = card.data() + at;
    if (*first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, card.data() + card.size(), value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// A number or logical value runs to the first space or slash. One longer
// than the longest quoted text a card holds is not one, and cfitsio copies
// such a token into a column name's buffer past its end; and where it reads
// a keyword as a number, it copies up to 30 characters of a word that is
// none into a message with room for fewer. A longer word must be a number.
constexpr size_t kLongestValue = 68;
constexpr size_t kLongestWord = 24;

std::string_view unquotedToken(std::string_view card)
{
    const size_t start = valueStart(card);
    const size_t at = start == std::string_view::npos ? start : card.find_first_not_of(' ', start);
    if (at == std::string_view::npos || card[at] == '\'')
        return {};
    const size_t end = card.find_first_of(" /", at);
    return card.substr(at, (end == std::string_view::npos ? card.size() : end) - at);
}

// [+-] digits [. digits] [E|D [+-] digits], with digits on one side of the point.
bool isFitsNumber(std::string_view t)
{
    size_t i = 0;
    auto digits = [&]() {
        const size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    size_t mantissa = digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'D' || t[i] == 'e' || t[i] == 'd')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == t.size();
}

bool unquotedValueFits(std::string_view token)
{
    return token.size() <= kLongestWord || (token.size() <= kLongestValue && isFitsNumber(token));
}

uint64_t multiplied(uint64_t a, uint64_t b, bool& overflow)
{
    if (b != 0 && a > std::numeric_limits<uint64_t>::max() / b)
        overflow = true;
    return a * b;
}

} // namespace

bool quotedValueCloses(std::string_view card)
{
    const size_t start = valueStart(card);
    size_t at = start == std::string_view::npos ? start : card.find_first_not_of(' ', start);
    if (at == std::string_view::npos || card[at] != '\'')
        return true;
    for (++at; at < card.size(); ++at)
        if (card[at] == '\'') {
            if (at + 1 < card.size() && card[at + 1] == '\'')
                ++at;
            else
                return true;
        }
    return false;
}

std::optional<std::string> fitsHeaderFault(const FitsBytesAt& bytesAt, uint64_t size)
{
    std::array<uint8_t, kBlock> block{};
    // What does not start as a FITS file is no FITS file: the library says so.
    if (size < 10 || bytesAt(0, block.data(), 10) != 10
        || std::string_view(reinterpret_cast<const char*>(block.data()), 10) != "SIMPLE  = ")
        return std::nullopt;
    uint64_t at = 0;
    for (int unit = 1; at < size; ++unit) {
        long long bitpix = 0, naxis = 0, pcount = 0, gcount = 1;
        std::array<long long, 1000> axes{};
        bool ended = false;
        while (!ended) {
            if (at >= size)
                return std::nullopt; // cut short: the library says so
            // A last block cut short is judged on the cards it holds: the
            // library may read it padded.
            const size_t got = bytesAt(at, block.data(), kBlock);
            if (got == 0)
                return std::nullopt;
            std::fill(block.begin() + long(got), block.end(), uint8_t(' '));
            at += kBlock;
            for (size_t c = 0; c < kBlock && !ended; c += kCard) {
                const std::string_view card(reinterpret_cast<const char*>(block.data()) + c, kCard);
                for (char ch : card)
                    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
                        return "the header of unit " + std::to_string(unit) + " holds a byte that is not text (card "
                               + keywordOf(card) + "): the file is damaged";
                if (!quotedValueCloses(card))
                    return "the header card " + keywordOf(card) + " of unit " + std::to_string(unit)
                           + " has a text value without its closing quote: the file is damaged";
                if (const std::string_view token = unquotedToken(card); !unquotedValueFits(token))
                    return "the header card " + keywordOf(card) + " of unit " + std::to_string(unit) + " has a value of "
                           + std::to_string(token.size()) + " characters that is neither text in quotes nor a number: "
                           + "the file is damaged";
                const std::string key = keywordOf(card);
                if (key == "END") {
                    ended = true;
                } else if (const auto value = integerOf(card)) {
                    if (key == "BITPIX")
                        bitpix = *value;
                    else if (key == "NAXIS")
                        naxis = *value;
                    else if (key == "PCOUNT")
                        pcount = *value;
                    else if (key == "GCOUNT")
                        gcount = *value;
                    else if (key == "TFIELDS" && (*value < 0 || *value > 999))
                        // The library sets up every column a table claims
                        // before it reads one.
                        return "the header card TFIELDS of unit " + std::to_string(unit) + " gives "
                               + std::to_string(*value) + " columns where a table has at most 999: the file is damaged";
                    else if (key.rfind("NAXIS", 0) == 0 && key.size() > 5) {
                        int n = 0;
                        const auto [end, error] = std::from_chars(key.data() + 5, key.data() + key.size(), n);
                        if (error == std::errc() && end == key.data() + key.size() && n >= 1
                            && n <= int(axes.size()))
                            axes[size_t(n - 1)] = *value;
                    }
                }
            }
        }
        // The data unit the header announces, skipped. Without the sizes
        // every header must give there is no telling where the next header
        // starts, and the library does not stop there: it looks for the
        // next header further on and reads it unchecked.
        if (naxis < 0 || naxis > static_cast<long long>(axes.size()) || pcount < 0 || gcount < 0
            || (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != 64 && bitpix != -32 && bitpix != -64))
            return "the header of unit " + std::to_string(unit)
                   + " does not give the size of its data (BITPIX, NAXIS, PCOUNT or GCOUNT missing or wrong): "
                   + "the file is damaged";
        bool overflow = false;
        uint64_t count = 0;
        if (naxis > 0) {
            count = 1;
            // Random groups give NAXIS1 = 0: their count leaves it out.
            for (long long i = axes[0] == 0 && naxis > 1 ? 1 : 0; i < naxis; ++i) {
                if (axes[size_t(i)] < 0)
                    return std::nullopt;
                count = multiplied(count, uint64_t(axes[size_t(i)]), overflow);
            }
            count = multiplied(uint64_t(gcount), count + uint64_t(pcount), overflow);
        }
        const uint64_t bytes = multiplied(count, uint64_t(bitpix < 0 ? -bitpix : bitpix) / 8, overflow);
        if (overflow || bytes > size)
            return std::nullopt;
        at += (bytes + kBlock - 1) / kBlock * kBlock;
    }
    return std::nullopt;
}

} // namespace gyrelle::imagefiles
