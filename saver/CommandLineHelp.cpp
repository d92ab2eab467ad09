/*
 * Answers requests for help or the version from the first argument alone and tells the caller,
 * through the optional, whether the program should go on. A value is the exit code to end with;
 * nullopt means that the argument was something else and nothing was printed.
 */
#include "saver/CommandLineHelp.h"

#include <cstring>

#ifndef HALVERIN_VERSION
#error "HALVERIN_VERSION is set by the build"
#endif

namespace {

// The name the program was started under, without its folder ("halverin" when installed).
const char* ProgramName(const char* argv0)
{
    // argv[0] can be null or empty when the starting process passes such an argument list to exec.
    if (!argv0 || !*argv0)
        return "halverin";
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

// name fills the only conversion in this format string; a literal percent sign added to the text
// must be doubled.
void PrintUsage(std::FILE* out, const char* name)
{
    std::fprintf(out,
                 "Usage: %s [SWITCH [WINDOW]]\n"
                 "Halverin: a photo-slideshow screen saver.\n"
                 "\n"
                 "  /s            run the slideshow full screen\n"
                 "  /c            open the setup dialog (also with no switch at all)\n"
                 "  /p WINDOW     draw the preview into the X window WINDOW (decimal)\n"
                 "  /a WINDOW     change the screen-saver password (dialog over WINDOW)\n"
                 "  -root         run inside the window of a screen-saver daemon\n"
                 "                (XSCREENSAVER_WINDOW names it)\n"
                 "  -window-id ID run inside the window ID (preview of a daemon's settings)\n"
                 "  -h, --help    print this help and exit\n"
                 "  --version     print the version and exit\n"
                 "\n"
                 "Switches may start with '/' or '-' and are not case-sensitive.\n"
                 "Settings: ~/.config/halverin/user.reg. Manual: man halverin.\n",
                 name);
}

} // namespace

std::optional<int> AnswerInformationalOption(int argc, const char* const* argv, std::FILE* out)
{
    if (argc < 2 || !argv[1])
        return std::nullopt;
    const char* option = argv[1];
    // The comparison is exact and looks at argv[1] only: "--HELP" gives nullopt, and so does
    // "--help" when it comes second, as in "/s --help".
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
        PrintUsage(out, ProgramName(argv[0]));
    } else if (std::strcmp(option, "--version") == 0) {
        std::fprintf(out, "%s %s\n", ProgramName(argv[0]), HALVERIN_VERSION);
    } else {
        return std::nullopt;
    }
    // A closed or full output is a failure the caller should see.
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
