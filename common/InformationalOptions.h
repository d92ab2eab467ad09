#pragma once

#include <cstdio>
#include <optional>

// The desktop's informational options: "--help" or "-h" prints "Usage: NAME " followed by
// usage, "--version" prints "NAME VERSION". Answered before anything else, so that they never
// open the display, take a lock or read the settings. NAME is the name the program was
// started under, without its folder. Returns the exit code when the first argument was one
// of them (1 when the output could not be written), nothing otherwise.
std::optional<int> AnswerInformationalOption(int argc, const char* const* argv, const char* usage,
                                             std::FILE* out = stdout);

// The name the program was started under (argv[0]), without its folder; "halverin" when none.
const char* ProgramName(const char* argv0);
