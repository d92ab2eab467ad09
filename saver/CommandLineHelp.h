#pragma once

#include <cstdio>
#include <optional>

// The desktop's informational options: "--help" or "-h" prints a short usage, "--version"
// the version. Answered before anything else, so that they never open the display, take
// the single-instance lock or read the settings. Returns the exit code when the first
// argument was one of them, nothing otherwise.
std::optional<int> AnswerInformationalOption(int argc, const char* const* argv,
                                             std::FILE* out = stdout);
