#pragma once
// The decimal separator that number texts are read and written with. It is one
// process-wide setting, as on the desktop the program was first written for:
// the window reads it from the user's locale at start-up and again whenever
// the settings change, and every conversion picks up the current value.
#include <string>

namespace gyrelle {

// One UTF-8 code point; "." until something sets it.
const std::string& DecimalSeparator();

// Keeps the first code point of sep; an empty text gives ".".
void SetDecimalSeparator(const std::string& sep);

// The first character of the decimal point of the user's LC_NUMERIC (from
// LC_ALL, LC_NUMERIC or LANG, with LOCPATH honoured), or "." when the locale
// cannot be loaded or gives none. The process's own C locale is left alone, so
// nothing else in the program starts reading numbers differently.
void ReadDecimalSeparatorFromLocale();

} // namespace gyrelle
