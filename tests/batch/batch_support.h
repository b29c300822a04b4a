#pragma once
// Runs the built batch converter as a process: with files for its standard
// streams, or on a pseudo-terminal that a test talks to.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace batchtest {

inline std::string ConverterPath() { return VELTRANE_CONVERT_EXE; }
inline std::string Sample(const std::string& name) { return std::string(VELTRANE_SAMPLES_DIR) + "/" + name; }
inline std::string Fixture(const std::string& name) { return testsupport::HandFixture("batch/" + name); }

struct Outcome {
    int exitCode = -1;   // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// Everything a run sees: its arguments, its environment additions, its input.
struct Invocation {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string input;
    size_t addressSpaceLimit = 0;   // bytes of address space the program may use; 0: no limit
};

// argv and envp built before fork, so the child only calls exec.
class ExecImage {
public:
    explicit ExecImage(const Invocation& inv) : addressSpaceLimit_(inv.addressSpaceLimit) {
        strings_.push_back(ConverterPath());
        for (const auto& a : inv.args) strings_.push_back(a);
        argc_ = strings_.size();
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            if (inv.env.count(name) == 0 && name != "VELTRANE_CONFIG_DIR" && name != "XDG_CONFIG_HOME")
                strings_.push_back(entry);
        }
        for (const auto& [name, value] : inv.env) strings_.push_back(name + "=" + value);
        for (size_t i = 0; i < argc_; ++i) argv_.push_back(strings_[i].data());
        argv_.push_back(nullptr);
        for (size_t i = argc_; i < strings_.size(); ++i) envp_.push_back(strings_[i].data());
        envp_.push_back(nullptr);
    }
    // In the child: starts the program with the signal handling a shell
    // gives it, whatever the test process set up.
    [[noreturn]] void Exec() {
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (addressSpaceLimit_ > 0) {
            const rlimit limit{addressSpaceLimit_, addressSpaceLimit_};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execve(argv_[0], argv_.data(), envp_.data());
        ::_exit(127);
    }

private:
    std::vector<std::string> strings_;
    rlim_t addressSpaceLimit_ = 0;
    size_t argc_ = 0;
    std::vector<char*> argv_, envp_;
};

inline Outcome WaitFor(pid_t pid) {
    Outcome o;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    return o;
}

// A run with its input, output and errors in files of the given folder.
class Child {
public:
    Child(const Invocation& inv, const std::string& folder)
        : in_(folder + "/stdin.txt"), out_(folder + "/stdout.txt"), err_(folder + "/stderr.txt") {
        testsupport::WriteFile(in_, inv.input);
        ExecImage image(inv);
        pid_ = ::fork();
        if (pid_ == 0) {
            int in = ::open(in_.c_str(), O_RDONLY);
            int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0) ::_exit(126);
            ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
            image.Exec();
        }
    }
    pid_t Pid() const { return pid_; }
    Outcome Wait() {
        Outcome o = WaitFor(pid_);
        o.out = testsupport::ReadFile(out_);
        o.err = testsupport::ReadFile(err_);
        return o;
    }

private:
    std::string in_, out_, err_;
    pid_t pid_ = -1;
};

// A run on a pseudo-terminal: standard input, output and errors are all the
// terminal, as for a user at a shell.
class TerminalSession {
public:
    explicit TerminalSession(const Invocation& inv) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        std::string slave = ::ptsname(master_);
        ExecImage image(inv);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            int fd = ::open(slave.c_str(), O_RDWR);   // becomes the controlling terminal
            if (fd < 0) ::_exit(126);
            ::dup2(fd, 0), ::dup2(fd, 1), ::dup2(fd, 2);
            image.Exec();
        }
    }
    ~TerminalSession() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            WaitFor(pid_);
        }
        if (master_ >= 0) ::close(master_);
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool Started() const { return pid_ > 0; }
    void Send(const std::string& text) {
        ssize_t ignored = ::write(master_, text.data(), text.size());
        (void)ignored;
    }
    // Reads until the text has appeared after what earlier waits consumed.
    // False when the program ended first (or gave no sign of life for a
    // minute, so a broken build fails instead of hanging).
    bool WaitForText(const std::string& text) {
        for (;;) {
            auto at = screen_.find(text, consumed_);
            if (at != std::string::npos) {
                consumed_ = at + text.size();
                return true;
            }
            if (!ReadSome()) return false;
        }
    }
    // Reads to the end and collects the exit status.
    Outcome Finish() {
        while (ReadSome()) {
        }
        Outcome o = WaitFor(pid_);
        waited_ = true;
        o.out = screen_;
        return o;
    }
    // What the terminal showed, with the CR of each line end taken out.
    const std::string& Screen() const { return screen_; }
    // The bytes as they came, CRs and all.
    const std::string& Raw() const { return raw_; }

private:
    bool ReadSome() {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;   // EIO: the program closed the terminal
        raw_.append(buf, static_cast<size_t>(n));
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] != '\r') screen_ += buf[i];
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool waited_ = false;
    std::string screen_, raw_;
    size_t consumed_ = 0;
};

// A test's own world: configuration folder, temporary folder, working files.
class Workspace {
public:
    Workspace() {
        std::filesystem::create_directory(dir_.file("config"));
        std::filesystem::create_directory(dir_.file("tmp"));
        std::filesystem::create_directory(dir_.file("run"));
    }
    std::string File(const std::string& name) const { return dir_.file(name); }
    std::string ConfigDir() const { return dir_.file("config"); }
    std::string DefaultProfile() const { return ConfigDir() + "/veltrane.INI"; }
    std::string TempFolder() const { return dir_.file("tmp"); }

    Invocation Make(std::vector<std::string> args, std::string input = {}) const {
        Invocation inv;
        inv.args = std::move(args);
        inv.input = std::move(input);
        inv.env["VELTRANE_CONFIG_DIR"] = ConfigDir();
        inv.env["TMPDIR"] = TempFolder();
        inv.env["HOME"] = dir_.path();
        return inv;
    }
    Outcome Run(std::vector<std::string> args, std::string input = {}) const {
        Child child(Make(std::move(args), std::move(input)), dir_.file("run"));
        return child.Wait();
    }
    // Names of whatever is left in the temporary folder.
    std::vector<std::string> TempLeftovers() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(TempFolder()))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    testsupport::TempDir dir_;
};

// The IIF text the converter writes, built field by field.
inline const char* const kIifHeader =
    "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\tTO PRINT\tADDR1\tADDR2\tADDR3\r\n"
    "!SPL\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\tQNTY\tPRICE\tINVITEM\tPAYMETH\r\n"
    "!ENDTRNS\r\n";

struct Txn {
    std::string date, card, vendor, category, amount, number, memo, cleared, addr1, addr2;
    std::string account, splitAmount;
};

inline std::string Iif(const std::vector<Txn>& txns) {
    std::string s = kIifHeader;
    for (const Txn& t : txns) {
        s += "TRNS\tCREDIT CARD\t" + t.date + "\t" + t.card + "\t" + t.vendor + "\t" + t.category + "\t" + t.amount +
             "\t" + t.number + "\t" + t.memo + "\t" + t.cleared + "\tN\t" + t.addr1 + "\t" + t.addr2 + "\t\t\r\n";
        s += "SPL\tCREDIT CARD\t" + t.date + "\t" + t.account + "\t" + t.vendor + "\t\t" + t.splitAmount + "\t\t\t" +
             t.cleared + "\t\t\t\r\n";
        s += "ENDTRNS\r\n";
    }
    return s;
}

// Everything written to a stream so far.
inline std::string ReadStream(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

// The read end of a pipe that holds the text and then ends, as typed input
// followed by Ctrl-D.
inline int TypedInput(const std::string& text) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    ssize_t n = ::write(fds[1], text.data(), text.size());
    (void)n;   // small texts: the pipe holds them whole
    ::close(fds[1]);
    return fds[0];
}

inline bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

inline size_t CountOf(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// Profile lines other than the section header, in file order.
inline std::vector<std::string> ProfileEntries(const std::string& path) {
    std::vector<std::string> entries;
    std::string text = testsupport::ReadFile(path), line;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '[') entries.push_back(line);
    }
    return entries;
}

}  // namespace batchtest
