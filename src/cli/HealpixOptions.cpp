// --healpix NSIDE and --nested: a HEALPix map as the output of "project".
#include "cli/CliArguments.h"

#include <charconv>

namespace gyrelle::cli {

namespace {

// At 2^29 a HEALPix map has 12 * 2^58 pixels, which still fits a signed 64-bit count; at 2^30 it
// would not.
constexpr int64_t kLargestNside = int64_t(1) << 29;

std::string lower(std::string s)
{
    // The cast matters: tolower is undefined for the negative values a plain char can hold.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool IsFitsName(const std::string& fileName)
{
    // Only the last extension counts, so "sky.fits.gz" is not a FITS name.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = lower(fileName.substr(dot + 1));
    return ext == "fits" || ext == "fit" || ext == "fts";
}

// A null nside means the option was not given. The size and width in a must be filled in before
// this call, and a changes only after all checks have passed.
void ParseHealpixOptions(const std::string* nside, bool nested, ProjectArguments& a)
{
    if (!nside) {
        if (nested) throw UsageError("--nested orders a HEALPix output: give --healpix NSIDE too");
        return;
    }
    if (a.size || a.width) throw UsageError("--healpix sets the output's size by its NSIDE: give no --size or --width");
    int64_t value = 0;
    const char* end = nside->data() + nside->size();
    const bool digitsOnly = !nside->empty() && nside->find_first_not_of("0123456789") == std::string::npos;
    const auto [ptr, ec] = std::from_chars(nside->data(), end, value);
    if (!digitsOnly || ec != std::errc() || ptr != end || value < 1 || value > kLargestNside)
        throw UsageError("--healpix needs an NSIDE from 1 to 536870912 (2^29), not \"" + *nside + "\"");
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8.
    if (nested && (value & (value - 1)) != 0)
        throw UsageError("--nested needs an NSIDE that is a power of two, not " + *nside);
    a.healpixNside = value;
    a.nested = nested;
}

} // namespace gyrelle::cli
