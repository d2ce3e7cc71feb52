#pragma once
// The little UTF-8 handling the number and title texts need.
#include <cstddef>
#include <string>

namespace gyrelle::utf8 {

// Bytes of the code point that starts at text[at]: 0 at the end of the text,
// 1 for a byte that does not start a well-formed sequence (it is then taken alone).
std::size_t codePointLength(const std::string& text, std::size_t at);

// The code point of the sequence text[at, at + length) as measured above.
char32_t decode(const std::string& text, std::size_t at, std::size_t length);

std::string encode(char32_t code);

} // namespace gyrelle::utf8
