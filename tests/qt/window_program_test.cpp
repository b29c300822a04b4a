// The window program's command line: the input file, --help and --version
// without a display, and one sentence (not an abort) when no window can open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/window/window_options.h"
#include "test_support.h"
#include "veltrane_version.h"

// POSIX leaves this declaration to the program. RunProgram reads it to hand the test's own
// environment on to the child.
extern "C" char** environ;

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

struct Case {
    std::vector<std::string> args;
    WindowOutcome outcome;
    // Stays empty for every outcome but Run, even if a file name was given before --help.
    std::string inputFile;
    std::string error;   // part of the reason, for usage errors
};

TEST(WindowArguments, FileHelpVersionAndMistakes) {
    // Help wins over version in this order too, and both win over a surplus of files. After "--"
    // everything is a file name, even "--help", and a lone "-" counts as a file name as well.
    const Case cases[] = {
        {{}, WindowOutcome::Run, "", ""},
        {{"cards.qif"}, WindowOutcome::Run, "cards.qif", ""},
        {{"--", "-cards.qif"}, WindowOutcome::Run, "-cards.qif", ""},
        {{"-"}, WindowOutcome::Run, "-", ""},
        {{"cards.qif", "--help"}, WindowOutcome::Help, "", ""},
        {{"-h"}, WindowOutcome::Help, "", ""},
        {{"--version", "--help"}, WindowOutcome::Help, "", ""},
        {{"--version", "a.qif", "b.qif"}, WindowOutcome::Version, "", ""},
        {{"--", "--help"}, WindowOutcome::Run, "--help", ""},
        {{"a.qif", "b.qif"}, WindowOutcome::UsageError, "", "one input file at most"},
        {{"--verbose"}, WindowOutcome::UsageError, "", "unknown option --verbose"},
        {{"-x", "a.qif"}, WindowOutcome::UsageError, "", "unknown option -x"},
    };
    for (const Case& c : cases) {
        WindowOptions options;
        std::string error;
        const std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(ParseWindowArguments(c.args, options, error), c.outcome) << shown;
        EXPECT_EQ(options.inputFile, c.inputFile) << shown;
        if (c.error.empty())
            EXPECT_EQ(error, "") << shown;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << shown << ": " << error;
        // Before Qt: only --help and --version are answered.
        const WindowOutcome early = EarlyWindowOutcome(c.args);
        // The condition groups as (Help or Version) ? outcome : Run. A usage error is thus not
        // reported at this stage: "--verbose" gives Run here and UsageError from the full parse.
        EXPECT_EQ(early, c.outcome == WindowOutcome::Help || c.outcome == WindowOutcome::Version ? c.outcome
                                                                                                : WindowOutcome::Run)
            << shown;
    }
}

TEST(WindowArguments, GraphicalSessionIsNamedByAnyOfThreeVariables) {
    struct Env {
        // Null stands for a variable that is not set. The failure message prints "-" for it, since
        // a null char pointer must not be streamed.
        const char *platform, *display, *wayland;
        bool named;
    };
    // An empty value counts as not set, so three empty strings name no session, while one filled
    // variable is enough, whichever it is.
    for (const Env& e : {Env{nullptr, nullptr, nullptr, false}, Env{"", "", "", false},
                         Env{"offscreen", nullptr, nullptr, true}, Env{nullptr, ":0", nullptr, true},
                         Env{nullptr, "", "wayland-0", true}})
        EXPECT_EQ(NamesGraphicalSession(e.platform, e.display, e.wayland), e.named)
            << (e.platform ? e.platform : "-") << " " << (e.display ? e.display : "-") << " "
            << (e.wayland ? e.wayland : "-");
}

// ---- the program as a process ------------------------------------------------------------

struct Outcome {
    int exitCode = -1;   // -1 when ended by a signal
    // Stays 0 after a normal exit. With exitCode -1 as well, the program could not be started.
    int signal = 0;
    std::string out, err;
};

// Runs the window program; env entries with no value are removed.
Outcome RunProgram(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& env) {
    TempDir dir;
    std::vector<std::string> strings{VELTRANE_WINDOW_PROGRAM};
    strings.insert(strings.end(), args.begin(), args.end());
    // Marks the border in the shared list: entries before it are the program and its arguments,
    // those after it the environment. With the one argument "--help" it is 2.
    const size_t argc = strings.size();
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Inherited variables named in env are left out whether they are to be removed or
        // replaced, so no name appears twice. With DISPLAY in env, "DISPLAY=:0" is cut at the
        // equals sign and skipped.
        if (env.count(entry.substr(0, entry.find('='))) == 0) strings.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (value) strings.push_back(name + "=" + *value);
    std::vector<char*> argv, envp;
    // The pointers are taken after the last string has been added. Any later push_back could move
    // the strings and leave the pointers dangling.
    for (size_t i = 0; i < strings.size(); ++i) (i < argc ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const std::string out = dir.file("out"), err = dir.file("err");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Input comes from /dev/null, so the child cannot wait for a terminal.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // Output goes to files rather than pipes: the parent reads after the child has ended, and a
    // full pipe without a reader would block them both.
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    Outcome o;
    // posix_spawn returns an error number instead of setting a status to wait for. The untouched
    // Outcome, with -1, fails the callers' exit code checks.
    if (spawned != 0) return o;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.out = ReadFile(out);
    o.err = ReadFile(err);
    return o;
}

using Env = std::map<std::string, std::optional<std::string>>;
// No value means removal, so the child sees none of the three variables even when the tests
// themselves run in a graphical session.
const Env kNoDisplay = {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};

TEST(WindowProgram, HelpAndVersionNeedNoDisplay) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, WindowUsageText()},
        {{"-h", "cards.qif"}, WindowUsageText()},
        {{"--version"}, "veltrane " VELTRANE_VERSION "\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunProgram(c.args, kNoDisplay);
        EXPECT_EQ(o.exitCode, 0) << c.args.front() << " signal " << o.signal;
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
    }
    // The program's output is compared with this same function above, so its content needs a check
    // against fixed text once.
    EXPECT_NE(WindowUsageText().find("Usage: veltrane [FILE]"), std::string::npos);
}

TEST(WindowProgram, WithoutADisplayItSaysSoInOneSentenceAndExitsWithOne) {
    // A display that is named but not there: Qt cannot open it.
    int unused = 4791;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    Env unreachable = kNoDisplay;
    // Uses a display number for which no X socket file exists, so the variable is set but
    // connecting to it must fail.
    unreachable["DISPLAY"] = ":" + std::to_string(unused);
    // Covers both ways to lack a display, none named and one named that cannot be reached. An
    // abort inside Qt would show as exit code -1 with a signal instead of 1.
    for (const Env& env : {kNoDisplay, unreachable}) {
        const Outcome o = RunProgram({"cards.qif"}, env);
        EXPECT_EQ(o.exitCode, 1) << "signal " << o.signal;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, NoDisplaySentence());
    }
    const std::string sentence = NoDisplaySentence();
    // One line break in the whole text keeps the message to a single line.
    EXPECT_EQ(std::count(sentence.begin(), sentence.end(), '\n'), 1);
    EXPECT_NE(sentence.find("veltrane-convert"), std::string::npos);
}

TEST(WindowProgram, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--verbose"}, std::vector<std::string>{"a.qif", "b.qif"}}) {
        // The offscreen platform needs no display, so the exit code 2 comes from the arguments and
        // cannot be confused with the 1 for a missing display.
        const Outcome o = RunProgram(args, {{"QT_QPA_PLATFORM", "offscreen"}});
        EXPECT_EQ(o.exitCode, 2) << args.front() << " signal " << o.signal;
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("Try 'veltrane --help'."), std::string::npos) << o.err;
    }
}

}  // namespace
