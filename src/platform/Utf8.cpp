/*
 * Measures, reads and builds UTF-8 one code point at a time. To walk a text, take codePointLength
 * at a position, pass that length to decode and step on by it, until it is 0.
 */
#include "Utf8.h"

namespace gyrelle::utf8 {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

} // namespace

std::size_t codePointLength(const std::string& text, std::size_t at)
{
    if (at >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    // Tested before the loop, which then stays inside the text; a sequence cut short counts as one
    // byte.
    if (at + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if (!isContinuation(static_cast<unsigned char>(text[at + k]))) return 1;
    }
    return length;
}

char32_t decode(const std::string& text, std::size_t at, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // A byte taken alone comes back as its own value, so a stray 0xFF gives 0xFF.
    if (length == 1) return lead;
    // The mask keeps the lead byte's payload, 0x7F >> 2 = 0x1F for two bytes: C3 A9 gives 3, then
    // (3 << 6) | 0x29 = 0xE9.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    return code;
}

std::string encode(char32_t code)
{
    std::string out;
    // The branches follow the payload that fits: 7, 11, 16, then 21 bits.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

} // namespace gyrelle::utf8
