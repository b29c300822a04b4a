/*
 * Decides from the command line and environment whether the window program runs, prints a text or
 * stops. The arguments are read twice: EarlyWindowOutcome looks only for help and version before a
 * display is needed, and ParseWindowArguments judges the rest after Qt has taken its own options.
 * The display check falls between the two. Nothing is printed here; the caller gets outcomes and
 * finished texts.
 */
#include "app/window/window_options.h"

namespace {

// A variable set to the empty string counts as unset.
bool IsSet(const char* value) { return value && *value; }

bool AsksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

}  // namespace

WindowOutcome ParseWindowArguments(const std::vector<std::string>& args, WindowOptions& options, std::string& error) {
    // Clears what an earlier call left. An empty error also serves below as the sign that no
    // unknown option was met.
    options = WindowOptions{};
    error.clear();
    bool help = false, version = false, optionsEnded = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            // Only the first "--" is dropped; whatever follows is a file name, so "-- -a.qif"
            // opens "-a.qif".
            optionsEnded = true;
        } else if (!optionsEnded && AsksForHelp(arg)) {
            help = true;
        } else if (!optionsEnded && arg == "--version") {
            version = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // The first unknown option is the one reported: "-a -b" names "-a". A lone "-" is too
            // short for this branch and counts as a file.
            if (error.empty()) error = "unknown option " + arg;
        } else {
            files.push_back(arg);
        }
    }
    // Judged after the whole loop, so "--bad --help" still gives Help; error then keeps its text,
    // and only the returned outcome tells whether it matters.
    if (help) return WindowOutcome::Help;
    if (version) return WindowOutcome::Version;
    if (!error.empty()) return WindowOutcome::UsageError;
    if (files.size() > 1) {
        error = "one input file at most, not " + std::to_string(files.size());
        return WindowOutcome::UsageError;
    }
    if (!files.empty()) options.inputFile = files.front();
    return WindowOutcome::Run;
}

// Unknown options are passed over, since they may belong to Qt. Help returns at once but version
// is only noted, so "--version --help" gives Help, as in the full parse. Stopping at "--" leaves a
// file named "--help" usable.
WindowOutcome EarlyWindowOutcome(const std::vector<std::string>& args) {
    bool version = false;
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (AsksForHelp(arg)) return WindowOutcome::Help;
        version = version || arg == "--version";
    }
    return version ? WindowOutcome::Version : WindowOutcome::Run;
}

// Looks only at whether a value is present and opens nothing, so a display that does not exist
// passes here and opening it can still fail later.
bool NamesGraphicalSession(const char* qtPlatform, const char* x11Display, const char* waylandDisplay) {
    return IsSet(qtPlatform) || IsSet(x11Display) || IsSet(waylandDisplay);
}

std::string WindowUsageText() {
    return "Usage: veltrane [FILE]\n"
           "       veltrane --help | --version\n"
           "\n"
           "Opens the Veltrane window, which converts the credit-card transactions of a Quicken\n"
           "file (QIF) into an IIF file that QuickBooks imports, with the vendor and account names\n"
           "of a QuickBooks list export. Names it cannot match are put to you, and what you choose\n"
           "can be remembered for the next time.\n"
           "\n"
           "  FILE               the Quicken file to convert, set as the window's input file\n"
           "  --help             show this text and exit\n"
           "  --version          show the version and exit\n"
           "\n"
           "The options of Qt, such as -platform and -style, are taken as well. The window needs\n"
           "a graphical session; without one, veltrane-convert converts the same way from the\n"
           "command line and shares the remembered names.\n"
           "\n"
           "Remembered names and settings live in $VELTRANE_CONFIG_DIR, else $XDG_CONFIG_HOME,\n"
           "else ~/.config, file veltrane.INI.\n"
           "\n"
           "Exit status: 0 when the window was closed, 1 without a graphical session, 2 wrong usage.\n";
}

// Ends with its own line break, so callers write it as it is.
std::string NoDisplaySentence() {
    return "veltrane: no window can be opened without a graphical session (a desktop, or ssh -X); "
           "veltrane-convert converts from the command line (see veltrane-convert --help).\n";
}
