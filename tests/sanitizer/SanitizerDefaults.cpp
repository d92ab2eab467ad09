// Linked into every program of a sanitized build: the leak checker reads the suppressions of
// third-party leaks from tests/sanitizer/lsan.supp without any environment setting, so that
// tests, scripts and manual runs all see the same rules. LSAN_OPTIONS still overrides it.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" HALVERIN_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
