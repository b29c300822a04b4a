#pragma once
// Starting a program under the fault injector and reading what it counted.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fault {

inline constexpr const char* kFaultVariables[] = {"VELTRANE_FAULT", "VELTRANE_FAULT_SCOPE", "VELTRANE_FAULT_COUNT",
                                                  "LD_PRELOAD"};

struct Exit {
    int code = -1;   // -1 when ended by a signal
    int signal = 0;
};

// A program with its arguments and the changes to this process's environment
// it runs with (an empty value removes the variable). The injector's own
// variables are never inherited.
struct Command {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    std::string stdinPath = "/dev/null";
    std::string stdoutPath = "/dev/null";
    std::string stderrPath = "/dev/null";
};

inline Exit Run(const Command& cmd) {
    std::vector<std::string> strings = cmd.argv;
    const size_t argc = strings.size();
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool inherited = cmd.env.count(name) == 0;
        for (const char* own : kFaultVariables) inherited = inherited && name != own;
        if (inherited) strings.push_back(entry);
    }
    for (const auto& [name, value] : cmd.env)
        if (!value.empty()) strings.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (size_t i = 0; i < strings.size(); ++i) (i < argc ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(cmd.stdinPath.c_str(), O_RDONLY);
        const int out = ::open(cmd.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(cmd.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    Exit exit;
    if (pid < 0) return exit;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
    return exit;
}

// The counts file the injector writes: calls seen per function, and the call
// that was hit.
struct Counts {
    std::map<std::string, long> calls;
    std::string firedFunction;
    long firedCall = 0;
    bool Fired() const { return !firedFunction.empty(); }
    long Of(const std::string& function) const {
        auto it = calls.find(function);
        return it == calls.end() ? 0 : it->second;
    }
};

inline Counts ReadCounts(const std::string& path) {
    Counts counts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second;
        long n = 0;
        if (!(words >> first)) continue;
        if (first == "fired") {
            if (words >> second >> n) counts.firedFunction = second, counts.firedCall = n;
        } else if (words >> n) {
            counts.calls[first] = n;
        }
    }
    return counts;
}

}  // namespace fault
