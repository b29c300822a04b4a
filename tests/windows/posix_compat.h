#pragma once
// The few POSIX calls the portable tests' helpers make, for their Windows
// build (given to every Windows test source with -include).
#include <stdlib.h>
#include <unistd.h>

inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
// No root on Windows: the tests that need one skip.
inline unsigned geteuid() { return 1000; }
