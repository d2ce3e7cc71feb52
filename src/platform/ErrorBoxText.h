#pragma once
// The two texts of the error box that shows an exception leaving a handler:
// its message and its caption. Pure, so the window only has to show them.
#include <string>

namespace gyrelle {

// The message with "." appended when it is not empty and its last character's
// code is above that of "." (so nothing follows ")", "," or a "." already there).
std::string ErrorBoxText(const std::string& message);

// The caption: the executable's file name without folder, cut before its first
// ".", every character after the first in lower case; the first is kept as it is.
std::string ApplicationTitle(const std::string& executablePath);

} // namespace gyrelle
