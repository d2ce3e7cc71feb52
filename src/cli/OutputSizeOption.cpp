/*
 * Works out the output size from the --size or --width text, with --size taking precedence when
 * both are set. Each number goes through one parser, which throws for a whole number out of range
 * and returns nothing for text that is no number, so that the caller can name the form its option
 * expects. A size from either option passes the same final check of whether it fits.
 */
#include "cli/OutputSizeOption.h"

#include "commands/ProjectFileCommand.h"

#include <algorithm>
#include <charconv>

namespace gyrelle::cli {

namespace {

// One side: decimal digits, 1 … 2147483647.
std::optional<int32_t> side(const std::string& option, const std::string& typed, const std::string& text)
{
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    // Only a minus followed by digits alone counts as negative; "-" or "-4a" falls through to the
    // caller's message about the form.
    const bool negative = text.size() > 1 && text[0] == '-'
                          && text.find_first_not_of("0123456789", 1) == std::string::npos;
    if (negative)
        throw UsageError(option + " " + typed + ": a size must be at least 1 pixel, not negative");
    if (!digitsOnly)
        return std::nullopt;
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text is known to be all digits here, so 2147483648 ends in this branch rather than being
    // taken as malformed.
    if (ec == std::errc::result_out_of_range)
        throw UsageError(option + " " + typed + ": too large, at most 2147483647 pixels a side");
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    if (value == 0)
        throw UsageError(option + " " + typed + ": a size must be at least 1 pixel, not 0");
    return value;
}

} // namespace

std::optional<OutputSize> RequestedOutputSize(const ProjectArguments& a)
{
    OutputSize size{};
    if (a.size) {
        const std::string& text = *a.size;
        // Cuts at the first cross only: "4096x2048x2" leaves "2048x2" as the height, which is not
        // all digits and is refused below.
        const size_t cross = text.find_first_of("xX");
        const std::optional<int32_t> w = cross == std::string::npos ? std::nullopt : side("--size", text, text.substr(0, cross));
        const std::optional<int32_t> h = cross == std::string::npos ? std::nullopt : side("--size", text, text.substr(cross + 1));
        if (!w || !h)
            throw UsageError("--size needs WIDTHxHEIGHT in whole pixels, such as 4096x2048, not \"" + text + "\"");
        size = {*w, *h};
    } else if (a.width) {
        const std::optional<int32_t> w = side("--width", *a.width, *a.width);
        if (!w)
            throw UsageError("--width needs a whole number of pixels, such as 4096, not \"" + *a.width + "\"");
        if (*w < 2)
            throw UsageError("--width 1: the height, half the width, would be 0 pixels");
        // Integer division rounds an odd width's height down: 4097 gives 4097 by 2048.
        size = {*w, *w / 2};
    } else {
        return std::nullopt;
    }
    CheckOutputSizeFits(size);
    return size;
}

} // namespace gyrelle::cli
