#include "commands/NumberText.h"

#include "platform/Exceptions.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <stdlib.h>

namespace gyrelle {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// strtold_l with a locale of our own: the global locale may have any decimal
// point, and the syntax has already been checked here anyway.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

[[noreturn]] void notAFloat(const std::string& text) { throw EConvertError(messages::notAFloat(text)); }
[[noreturn]] void notAnInteger(const std::string& text)
{
    throw EConvertError(messages::notAnInteger(text));
}

// Exactly 16 significant digits of |value| (value finite, non-zero), cut, not
// rounded, and the decimal exponent of the first one. Cutting matters: a
// rounded sixteenth digit would be rounded a second time below (the double
// nearest 1 + sqrt 2 would then end in ...31 instead of ...309).
void sixteenDigits(Extended value, char digits[16], int& exponent)
{
    char buffer[64];
    const int savedRounding = std::fegetround();
    std::fesetround(FE_TOWARDZERO); // glibc's printf rounds in the current mode
    std::snprintf(buffer, sizeof buffer, "%.15Le", fabsl(value));
    std::fesetround(savedRounding);
    // buffer is "d.ddddddddddddddde[+-]x..."
    digits[0] = buffer[0];
    for (int k = 1; k < 16; ++k) digits[k] = buffer[k + 1];
    exponent = std::atoi(buffer + 18);
}

} // namespace

Extended StrToFloat(const std::string& text, const DecimalSeparator& decimalSeparator)
{
    const std::string& separator = decimalSeparator.text();
    const std::size_t n = text.size();
    std::size_t i = 0;
    // The same number in the C notation, for strtold_l.
    std::string c;

    while (i < n && text[i] == ' ') ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
    c += '0'; // so that a lone separator reads as 0
    bool hasMantissa = false;
    while (i < n && isDigit(text[i])) {
        c += text[i++];
        hasMantissa = true;
    }
    if (text.compare(i, separator.size(), separator) == 0) {
        i += separator.size();
        c += '.';
        hasMantissa = true;
        while (i < n && isDigit(text[i])) c += text[i++];
    }
    if (!hasMantissa) notAFloat(text);
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        c += text[i++];
        if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
        if (i == n || !isDigit(text[i])) notAFloat(text);
        while (i < n && isDigit(text[i])) c += text[i++];
    }
    while (i < n && text[i] == ' ') ++i;
    if (i != n) notAFloat(text);

    char* end = nullptr;
    const Extended value = strtold_l(c.c_str(), &end, cLocale());
    if (end != c.c_str() + c.size() || std::isinf(value)) notAFloat(text);
    return value;
}

int32_t StrToInt(const std::string& text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        if (i == n) notAnInteger(text);
        uint32_t pattern = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const int digit = hexValue(text[i]);
            if (digit < 0) notAnInteger(text);
            if (pattern != 0 || digit != 0) ++significant;
            if (significant > 8) notAnInteger(text);
            pattern = (pattern << 4) | static_cast<uint32_t>(digit);
        }
        if (negative) pattern = 0u - pattern;
        return static_cast<int32_t>(pattern);
    }

    if (i == n) notAnInteger(text);
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    for (; i < n; ++i) {
        if (!isDigit(text[i])) notAnInteger(text);
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) notAnInteger(text);
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string FloatToStr(Extended value, const DecimalSeparator& decimalSeparator)
{
    // Arithmetic here never yields these; written as the platform wrote them.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";

    char digits[16];
    int exponent10 = 0;
    sixteenDigits(value, digits, exponent10);

    // Round half up on the sixteenth digit to fifteen.
    std::string kept(digits, 15);
    int e = exponent10 + 1; // value = 0.d1d2... x 10^e
    if (digits[15] >= '5') {
        int k = 14;
        while (k >= 0 && kept[k] == '9') kept[k--] = '0';
        if (k >= 0) {
            ++kept[k];
        } else {
            kept.insert(kept.begin(), '1');
            ++e;
        }
    }
    while (kept.size() > 1 && kept.back() == '0') kept.pop_back();

    const std::string& separator = decimalSeparator.text();
    const auto count = static_cast<int>(kept.size());
    std::string out = std::signbit(value) ? "-" : "";
    if (e > 15 || e < -3) {
        out += kept[0];
        if (count > 1) out += separator + kept.substr(1);
        out += 'E';
        const int shown = e - 1;
        if (shown < 0) out += '-';
        out += std::to_string(std::abs(shown));
    } else if (e <= 0) {
        out += "0" + separator + std::string(static_cast<std::size_t>(-e), '0') + kept;
    } else if (count <= e) {
        out += kept + std::string(static_cast<std::size_t>(e - count), '0');
    } else {
        out += kept.substr(0, static_cast<std::size_t>(e)) + separator + kept.substr(static_cast<std::size_t>(e));
    }
    return out;
}

} // namespace gyrelle
