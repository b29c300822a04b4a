#include "app/batch/batch_interrupts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/leftovers.h"

namespace {

// Everything the handler touches is fixed before it is installed.
char g_folder[4096] = {};
volatile sig_atomic_t g_prompting = 0;
volatile sig_atomic_t g_interrupted = 0;
volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_handled = 0;
int g_wake[2] = {-1, -1};
std::string g_folderName;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only system calls: this runs inside a signal handler.
void EmptyFolderRaw(bool removeFolder) {
    if (g_folder[0] == 0) return;
    int fd = ::open(g_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Unlinking while reading may skip entries; read again until a pass
        // removes nothing.
        for (int pass = 0; pass < 8; ++pass) {
            bool removed = false;
            ::lseek(fd, 0, SEEK_SET);
            alignas(8) char buf[4096];
            for (;;) {
                long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
                if (n <= 0) break;
                for (long off = 0; off < n;) {
                    unsigned short reclen;
                    std::memcpy(&reclen, buf + off + 16, sizeof reclen);   // struct linux_dirent64
                    const char* name = buf + off + 19;
                    bool dot = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
                    if (!dot && ::unlinkat(fd, name, 0) == 0) removed = true;
                    if (reclen == 0) break;
                    off += reclen;
                }
            }
            if (!removed) break;
        }
        ::close(fd);
    }
    if (removeFolder) ::rmdir(g_folder);
}

// Empties our folder and ends the program by the signal, as its default
// action would have.
void EndBySignal(int sig) {
    EmptyFolderRaw(true);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);   // in a handler: delivered when it returns
}

void OnSignal(int sig) {
    int savedErrno = errno;
    g_interrupted = 1;
    g_signal = sig;
    if (g_prompting) {
        char c = 1;
        if (g_wake[1] >= 0) {
            ssize_t ignored = ::write(g_wake[1], &c, 1);
            (void)ignored;
        }
        errno = savedErrno;
        return;
    }
    EndBySignal(sig);
    errno = savedErrno;
}

}  // namespace

bool CBatchInterrupts::Install() {
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;

    bool made = false;
    // Named with our process id, so a later start can remove it if we are killed.
    const std::string folder = MakePrivateTempFolder(kBatchTempPrefix);
    if (!folder.empty() && folder.size() < sizeof g_folder) {
        std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
        g_folderName = folder;
        ::setenv("TMPDIR", g_folder, 1);
        made = true;
    } else if (!folder.empty()) {
        ::rmdir(folder.c_str());
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
    // A reader that went away (| head) must not end the program between the
    // success message and the replacement of the output: writes fail instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    return made;
}

void CBatchInterrupts::Uninstall() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : kSignals) ::sigaction(sig, &dfl, nullptr);
    EmptyFolderRaw(true);
    g_folder[0] = 0;
    g_folderName.clear();
}

int CBatchInterrupts::WakeFd() { return g_wake[0]; }

bool CBatchInterrupts::Interrupted() { return g_interrupted != 0; }

bool CBatchInterrupts::SetPrompting(bool prompting) {
    bool previous = g_prompting != 0;
    g_prompting = prompting ? 1 : 0;
    // An interrupt that came while a prompt was open but that no prompt
    // answered (it came as the last answer was given) still ends the run.
    if (previous && !prompting && g_interrupted && !g_handled) EndBySignal(g_signal);
    return previous;
}

void CBatchInterrupts::MarkHandled() { g_handled = 1; }

const std::string& CBatchInterrupts::PrivateTempFolder() { return g_folderName; }
