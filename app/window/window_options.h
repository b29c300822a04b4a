#pragma once
// The window program's command line: an optional input file, --help and
// --version. Qt takes its own options (-platform, -style, ...) first.
#include <string>
#include <vector>

#include "platform/cstring.h"

enum class WindowOutcome { Run, Help, Version, UsageError };

struct WindowOptions {
    CString inputFile;   // empty: none given
};

// Reads the arguments after the program name, once Qt has removed its own.
// --help and --version win over everything else; on a usage error, error says why.
WindowOutcome ParseWindowArguments(const std::vector<std::string>& args, WindowOptions& options, std::string& error);

// Before a display is opened: Help or Version when the arguments ask for
// one, else Run (the rest is read once Qt has taken its options).
WindowOutcome EarlyWindowOutcome(const std::vector<std::string>& args);

// Whether a window could be shown: a platform chosen for Qt, or an X11 or
// Wayland display named. Takes the values of those variables (nullptr: unset).
bool NamesGraphicalSession(const char* qtPlatform, const char* x11Display, const char* waylandDisplay);

// What --help prints; the manual page is made from it.
std::string WindowUsageText();
// The one sentence shown when no window can be opened.
std::string NoDisplaySentence();
