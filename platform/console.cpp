/*
 * Wraps POSIX calls for terminal input, text output, signals and temporary folders. The signal
 * handler and the input wait meet in g_wake, a pipe made by the first InstallInterruptHandler:
 * WakeInputWait writes a byte to it, and ReadInput polls its read end beside the input. Until that
 * pipe exists, ReadInput waits for the input alone.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_wake[2] = {-1, -1};

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

long ReadInput(int fd, char* buffer, size_t size) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    // SA_RESTART does not resume poll, so a handled signal comes back as EINTR, and the caller
    // gets -1 instead of 0, the end of input.
    if (n < 0) return errno == EINTR ? -1 : 0;
    // When input and a wake-up are both there, the input is read first.
    if (fds[0].revents == 0) return -1;   // only the wake-up
    const ssize_t got = ::read(fd, buffer, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
    return got < 0 ? 0 : static_cast<long>(got);
}

void WriteText(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void InstallInterruptHandler(InterruptHandler handler) {
    // Non-blocking, so that a write from a handler cannot hang on a full pipe.
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // While the handler runs for one of these signals, the others are held back.
    for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
    // A reader that went away (| head) must not end the program between the
    // success message and the replacement of the output: writes fail instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

void RemoveInterruptHandler() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : kSignals) ::sigaction(sig, &dfl, nullptr);
}

void EndByInterrupt(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);   // in a handler: delivered when it returns
}

void WakeInputWait() {
    char c = 1;
    if (g_wake[1] >= 0) {
        ssize_t ignored = ::write(g_wake[1], &c, 1);
        (void)ignored;
    }
}

// Only system calls: this runs inside a signal handler.
void EmptyFolderNow(const char* folder, bool removeFolder) {
    if (folder == nullptr || folder[0] == 0) return;
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Unlinking while reading may skip entries; read again until a pass
        // removes nothing.
        for (int pass = 0; pass < 8; ++pass) {
            bool removed = false;
            ::lseek(fd, 0, SEEK_SET);
            // On the stack, as a signal handler must not allocate.
            alignas(8) char buf[4096];
            for (;;) {
                long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
                if (n <= 0) break;
                for (long off = 0; off < n;) {
                    unsigned short reclen;
                    // The record's length follows two 8-byte fields, at offset 16; a type byte
                    // follows it, so the name starts at 19.
                    std::memcpy(&reclen, buf + off + 16, sizeof reclen);   // struct linux_dirent64
                    const char* name = buf + off + 19;
                    bool dot = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
                    // Without AT_REMOVEDIR a subfolder stays, and the rmdir below then fails.
                    if (!dot && ::unlinkat(fd, name, 0) == 0) removed = true;
                    if (reclen == 0) break;
                    off += reclen;
                }
            }
            if (!removed) break;
        }
        ::close(fd);
    }
    if (removeFolder) ::rmdir(folder);
}

void RemoveEmptyFolder(const CString& folder) { ::rmdir(folder.c_str()); }

void SetTemporaryFolder(const CString& folder) { ::setenv("TMPDIR", folder.c_str(), 1); }
