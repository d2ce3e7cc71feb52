#include "DecimalSeparator.h"

#include "Utf8.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace gyrelle {

namespace {

std::string& current()
{
    static std::string separator = ".";
    return separator;
}

} // namespace

const std::string& DecimalSeparator() { return current(); }

void SetDecimalSeparator(const std::string& sep)
{
    const std::size_t length = utf8::codePointLength(sep, 0);
    current() = length == 0 ? std::string(".") : sep.substr(0, length);
}

void ReadDecimalSeparatorFromLocale()
{
    std::string radix;
    // A private locale object: setlocale() would change how every other part
    // of the process (and its libraries) formats numbers.
    if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        if (const char* text = nl_langinfo_l(RADIXCHAR, numeric)) radix = text;
        freelocale(numeric);
    }
    SetDecimalSeparator(radix);
}

} // namespace gyrelle
