/*
 * Compares only the first argument, first with the caller's own options and then with the built-in
 * ones, and turns the outcome into an exit code. Without a match it returns nullopt and prints
 * nothing.
 */
#include "common/InformationalOptions.h"

#include <cstring>

#ifndef HALVERIN_VERSION
#error "HALVERIN_VERSION is set by the build"
#endif

const char* ProgramName(const char* argv0)
{
    if (!argv0 || !*argv0)
        return "halverin";
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

std::optional<int> AnswerInformationalOption(int argc, const char* const* argv, const char* usage,
                                             std::FILE* out,
                                             std::initializer_list<ImmediateOption> ownOptions)
{
    if (argc < 2 || !argv[1])
        return std::nullopt;
    const char* option = argv[1];
    // Own options come first, so one named "--help" or "-h" replaces the built-in answer.
    for (const ImmediateOption& own : ownOptions)
        if (std::strcmp(option, own.name) == 0)
            return own.answer(argv[0]);
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
        // No newline is added here, so usage must bring its own.
        std::fprintf(out, "Usage: %s %s", ProgramName(argv[0]), usage);
    } else if (std::strcmp(option, "--version") == 0) {
        std::fprintf(out, "%s %s\n", ProgramName(argv[0]), HALVERIN_VERSION);
    } else {
        return std::nullopt;
    }
    // A closed or full output is a failure the caller should see.
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
