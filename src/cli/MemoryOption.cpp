/*
 * Turns the text of a memory size into a count of bytes. The text is cut after its leading digits
 * and points, both parts are checked, and the number is then scaled by the power of two its unit
 * stands for.
 */
#include "cli/MemoryOption.h"

#include "cli/CliArguments.h"

#include <cctype>
#include <cmath>
#include <string_view>

namespace gyrelle::cli {

uint64_t ParseMemorySize(const std::string& text)
{
    const auto bad = [&text]() {
        return UsageError("--memory needs a size such as 512M, 2G or 1.5GiB, not \"" + text + "\"");
    };
    size_t digits = 0;
    while (digits < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.'))
        ++digits;
    const std::string number = text.substr(0, digits);
    std::string unit;
    for (char c : text.substr(digits))
        unit += char(std::toupper(static_cast<unsigned char>(c)));
    // Refuses ".5G", "5.G" and "1.2.3G", so that the conversion below gets only digits with at
    // most one point between them.
    if (number.empty() || number.front() == '.' || number.back() == '.' || number.find('.') != number.rfind('.'))
        throw bad();
    int shift = 0;
    if (!unit.empty()) {
        const std::string_view units = "KMGT";
        // The position in the list gives the power: G is at 2, so the shift is 30 and "1.5GiB"
        // becomes 1.5 × 2^30 = 1610612736 bytes.
        const size_t at = units.find(unit[0]);
        const std::string_view rest = std::string_view(unit).substr(1);
        if (at == std::string_view::npos || !(rest.empty() || rest == "B" || rest == "IB"))
            throw bad();
        shift = 10 * int(at + 1);
    } else if (number.find('.') != std::string::npos) {
        throw bad();
    }
    // Exact for whole numbers of up to 2^53, and a fraction of a unit is
    // rounded down to a byte.
    const long double bytes = std::ldexp(std::stold(number), shift);
    // Must come before the cast, since converting a value outside the range of uint64_t is
    // undefined. "0.0001K" is 0.1024 bytes and is refused here.
    if (!(bytes >= 1) || bytes >= 18446744073709551616.0L)
        throw UsageError("--memory " + text + ": a budget must be at least 1 byte and below 2^64 bytes");
    return uint64_t(bytes);
}

} // namespace gyrelle::cli
