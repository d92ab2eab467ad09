#pragma once

#include <cstdio>
#include <initializer_list>
#include <optional>

// The desktop's informational options: "--help" or "-h" prints "Usage: NAME " followed by
// usage, "--version" prints "NAME VERSION". Answered before anything else, so that they never
// open the display, take a lock or read the settings. NAME is the name the program was
// started under, without its folder. Returns the exit code when the first argument was one
// of them (1 when the output could not be written), nothing otherwise.
//
// A program's own options of the same kind (done at once, before anything else) come in
// ownOptions: when the first argument is one, its answer runs with argv[0] and its result is
// the exit code.
struct ImmediateOption {
    const char* name;
    int (*answer)(const char* argv0);
};
std::optional<int> AnswerInformationalOption(
    int argc, const char* const* argv, const char* usage, std::FILE* out = stdout,
    std::initializer_list<ImmediateOption> ownOptions = {});

// The name the program was started under (argv[0]), without its folder; "halverin" when none.
const char* ProgramName(const char* argv0);
