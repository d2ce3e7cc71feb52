#pragma once
// The decimal separator that number texts are read and written with. It is a
// value the front end holds and hands to every conversion: the window takes it
// from the user's locale (at start-up and whenever the settings change), the
// command line always uses ".", so scripts never depend on a locale.
#include <string>
#include <string_view>

namespace gyrelle {

class DecimalSeparator {
public:
    DecimalSeparator() = default; // "."
    // Keeps the first code point of `text`; an empty text gives ".".
    explicit DecimalSeparator(std::string_view text);

    const std::string& text() const { return text_; }
    bool operator==(const DecimalSeparator&) const = default;

private:
    std::string text_ = ".";
};

// The first character of the decimal point of the user's LC_NUMERIC (from
// LC_ALL, LC_NUMERIC or LANG, with LOCPATH honoured), or "." when the locale
// cannot be loaded or gives none. The process's own C locale is left alone, so
// nothing else in the program starts reading numbers differently.
DecimalSeparator LocaleDecimalSeparator();

} // namespace gyrelle
