/*
 * Formats progress captions and redraws them in place on one terminal line. Each new caption
 * returns to the start of the line and overwrites the last one, whose text and length are
 * remembered to skip repeats and blank out leftovers. Clearing the line resets that state, so
 * drawing can start again afterwards.
 */
#include "cli/ProgressBar.h"

#include <charconv>
#include <ostream>

namespace gyrelle::cli {

namespace {

constexpr int kBarWidth = 30;

} // namespace

std::string ProgressLine(const std::string& caption)
{
    // Split "label:NN%" or "NN%" into its label and percentage.
    if (caption.size() >= 2 && caption.back() == '%') {
        // Walks back over the digits before the percent sign: "First pass:42%" stops at 11, just
        // after the colon. With no digits, as in "abc%", the caption is returned unchanged.
        size_t digits = caption.size() - 1;
        while (digits > 0 && caption[digits - 1] >= '0' && caption[digits - 1] <= '9')
            --digits;
        int percent = 0;
        const char* first = caption.data() + digits;
        const char* last = caption.data() + caption.size() - 1;
        if (first != last && std::from_chars(first, last, percent).ptr == last) {
            std::string label = caption.substr(0, digits);
            if (!label.empty() && label.back() == ':')
                label.pop_back();
            // Keeps the bar between 0 and 30 marks, so neither count below can go negative; the
            // printed number is not clamped. 25 gives 25 * 30 / 100 = 7 marks.
            const int clamped = percent < 0 ? 0 : percent > 100 ? 100 : percent;
            const int filled = clamped * kBarWidth / 100;
            std::string line = label;
            if (!line.empty())
                line.push_back(' ');
            line.push_back('[');
            line.append(size_t(filled), '#');
            line.append(size_t(kBarWidth - filled), '.');
            line.append("] ");
            const std::string number = std::to_string(percent);
            // Pads the number to three places, so the line keeps its length from 1% to 100%.
            line.append(number.size() < 3 ? 3 - number.size() : 0, ' ');
            line.append(number);
            line.push_back('%');
            return line;
        }
    }
    return caption;
}

void ProgressBar::caption(const std::string& text)
{
    if (!enabled_ || text == last_)
        return;
    last_ = text;
    const std::string line = ProgressLine(text);
    out_ << '\r' << line;
    // Spaces cover the tail of a longer previous line, which the carriage return alone would leave
    // visible.
    if (line.size() < lastLength_)
        out_ << std::string(lastLength_ - line.size(), ' ');
    out_.flush();
    lastLength_ = line.size();
    drawn_ = true;
}

void ProgressBar::finish()
{
    // Makes a second call harmless, which matters because the destructor calls this again.
    if (!drawn_)
        return;
    out_ << '\r' << std::string(lastLength_, ' ') << '\r';
    out_.flush();
    drawn_ = false;
    lastLength_ = 0;
    last_.clear();
}

} // namespace gyrelle::cli
