#pragma once
// Numbers as the user types and reads them in the edit boxes. The accepted
// forms and the written form are fixed, so that a text typed into a box, a
// saved file's name and a script's argument all mean one number, and a result
// written into a box reads back as the same value. The decimal separator is
// always the caller's: nothing here reads a locale.
#include "commands/DecimalSeparator.h"
#include "platform/ExtendedMath.h"

#include <cstdint>
#include <string>

namespace gyrelle {

// Spaces (only ' ') around the number, at most one sign directly before it,
// digits with at most one separator (a lone separator is 0), an optional
// exponent "E"/"e" with optional sign and at least one digit. Read exactly
// (correctly rounded to extended). A value beyond the extended range, or any
// other text, raises EConvertError; a value too small to hold becomes 0 or a
// subnormal.
Extended StrToFloat(const std::string& text, const DecimalSeparator& separator);

// Leading spaces, an optional sign, then decimal digits in -2147483648 ..
// 2147483647, or a hexadecimal prefix ("$", "x", "0x", either case) and at
// most eight significant hex digits taken as a 32-bit pattern ("$FFFFFFFF" is
// -1). A sign before a hex prefix negates the pattern, wrapping in 32 bits.
// Nothing may follow the digits. Anything else raises EConvertError.
int32_t StrToInt(const std::string& text);

std::string IntToStr(int64_t value);

// 15 significant digits, the sixteenth of the exact value rounded half up,
// without trailing zeros or separator. Fixed notation while the value written
// as 0.d1d2... x 10^e has -3 <= e <= 15, else scientific ("1E-5", "1E15").
// Zero of either sign is "0".
std::string FloatToStr(Extended value, const DecimalSeparator& separator);

} // namespace gyrelle
