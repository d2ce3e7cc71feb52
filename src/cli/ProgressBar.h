#pragma once
// The commands' progress captions drawn as one self-overwriting line on a
// terminal. Off a terminal (a pipe, a log file) nothing is written, so
// scripts see only the result and real messages.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace gyrelle::cli {

class ProgressBar {
public:
    ProgressBar(std::ostream& terminal, bool enabled) : out_(terminal), enabled_(enabled) {}
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // A caption as the window would show it: "42%", "First pass:42%",
    // "Second pass", "Ready to project". A trailing percentage becomes a bar.
    void caption(const std::string& text);

    // Clears the line, leaving the terminal as it was.
    void finish();

private:
    std::ostream& out_;
    bool enabled_;
    bool drawn_ = false;
    size_t lastLength_ = 0;
    std::string last_;
};

// The line drawn for a caption, e.g. "First pass [#####...............]  25%".
std::string ProgressLine(const std::string& caption);

} // namespace gyrelle::cli
