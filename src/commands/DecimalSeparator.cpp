#include "commands/DecimalSeparator.h"

#include "platform/Utf8.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace gyrelle {

DecimalSeparator::DecimalSeparator(std::string_view text)
{
    const std::string whole(text);
    const std::size_t length = utf8::codePointLength(whole, 0);
    if (length != 0) text_ = whole.substr(0, length);
}

DecimalSeparator LocaleDecimalSeparator()
{
    std::string radix;
    // A private locale object: setlocale() would change how every other part
    // of the process (and its libraries) formats numbers.
    if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        if (const char* text = nl_langinfo_l(RADIXCHAR, numeric)) radix = text;
        freelocale(numeric);
    }
    return DecimalSeparator(radix);
}

} // namespace gyrelle
