// Fontconfig keeps its caches until the process ends and never frees them;
// the leak checker of the sanitizer build would fail every Qt test on that.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
