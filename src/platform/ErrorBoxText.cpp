#include "ErrorBoxText.h"

#include "Utf8.h"

#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace gyrelle {

namespace {

// Lower case for any script, not only ASCII, without touching the global locale.
char32_t toLower(char32_t code)
{
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (unicode) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), unicode));
    return code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
}

} // namespace

std::string ErrorBoxText(const std::string& message)
{
    // In UTF-8 the last byte of a non-ASCII character is >= 0x80, above "." like
    // the character itself, so the last byte decides for every text.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

std::string ApplicationTitle(const std::string& executablePath)
{
    std::string name = executablePath.substr(executablePath.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));

    std::size_t at = utf8::codePointLength(name, 0);
    std::string title = name.substr(0, at);
    while (std::size_t length = utf8::codePointLength(name, at)) {
        const char32_t code = utf8::decode(name, at, length);
        // A stray byte of a malformed name is no character; it is kept as it is.
        const bool stray = length == 1 && code >= 0x80;
        const char32_t lower = stray ? code : toLower(code);
        title += lower == code ? name.substr(at, length) : utf8::encode(lower);
        at += length;
    }
    return title;
}

} // namespace gyrelle
