/*
 * sanitizer_options.cpp: linked into both programs in the sanitizer build
 * only. A sanitizer report ends the program with status 86, which neither
 * tool uses itself, so a report can never pass for a tool's own status.
 */
extern "C" const char *__asan_default_options();
extern "C" const char *__ubsan_default_options();

extern "C" const char *__asan_default_options()
{
    return "exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1";
}

extern "C" const char *__ubsan_default_options()
{
    return "exitcode=86:print_stacktrace=1";
}
