/*
 * Shares the program's name and its usage and version texts.
 */
#pragma once
#include <string>

namespace gyrelle::cli {

inline const char* const kProgramName = "gyrelle-cli";

std::string UsageText();
std::string VersionText(); // "gyrelle-cli 1.3"

} // namespace gyrelle::cli
