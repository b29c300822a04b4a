// A preloaded library that makes one chosen call of a file function fail, so
// a test can prove that a program survives every file error at every point.
//
//   VELTRANE_FAULT=function:N:action   the Nth call of function gets action:
//                                      an errno name (ENOSPC, EIO, EXDEV, ...) or
//                                      number, "short" (half the bytes, for read,
//                                      write, writev, fread and fwrite), or
//                                      "kill" (SIGKILL to itself before the call)
//   VELTRANE_FAULT_SCOPE=/folder       only calls about files under the folder
//                                      count, so the terminal and stderr never fail
//   VELTRANE_FAULT_COUNT=/path/file    at exit and before a kill: the calls seen
//                                      of each function, and the one that was hit
//
// Load it after the AddressSanitizer runtime (see fault_preload.h). The
// wrappers take no locks and allocate nothing after the first call, so they
// are safe from signal handlers and inside the sanitizer's interceptors.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Each value indexes both kFnNames and g_calls, so a new function goes at the same place in the
// enum and the name table, before kFnCount, which gives the size of both arrays.
enum Fn {
    kOpen, kOpen64, kOpenat, kOpenat64, kCreat, kCreat64, kFopen, kFopen64,
    kRead, kFread, kWrite, kWritev, kFwrite, kFflush, kFclose, kClose,
    kFsync, kFdatasync, kMkstemp, kMkostemp, kMkdtemp, kMkdir,
    kRename, kRenameat, kRenameat2, kLink, kUnlink,
    kFchmod, kFchown, kFtruncate, kFlock,
    kFnCount
};

// These spellings are matched against the first part of VELTRANE_FAULT and printed in the report,
// so changing one changes what a test has to write and read.
constexpr const char* kFnNames[kFnCount] = {
    "open", "open64", "openat", "openat64", "creat", "creat64", "fopen", "fopen64",
    "read", "fread", "write", "writev", "fwrite", "fflush", "fclose", "close",
    "fsync", "fdatasync", "mkstemp", "mkostemp", "mkdtemp", "mkdir",
    "rename", "renameat", "renameat2", "link", "unlink",
    "fchmod", "fchown", "ftruncate", "flock",
};

struct ErrnoName {
    const char* name;
    int value;
};
// Names are matched whole and in upper case. An error that is not listed here can still be asked
// for by its number.
constexpr ErrnoName kErrnos[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES}, {"EXDEV", EXDEV},   {"EPERM", EPERM},
    {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"EEXIST", EEXIST}, {"ENOENT", ENOENT}, {"EINTR", EINTR},
    {"EAGAIN", EAGAIN}, {"EBADF", EBADF},   {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"EFBIG", EFBIG},
    {"EISDIR", EISDIR}, {"ENOTDIR", ENOTDIR}, {"EBUSY", EBUSY}, {"ENOMEM", ENOMEM}, {"EINVAL", EINVAL},
};

enum class Action { None, Fail, Short, Kill };

// What VELTRANE_FAULT asked for; read once.
std::atomic<int> g_initState{0};   // 0 not yet, 1 read
// Stays -1 when the setting is absent or malformed. No Fn equals -1, so Count then only counts.
int g_target = -1;
// Counted from 1, separately for each Fn.
long g_targetCall = 0;
Action g_action = Action::None;
int g_errno = 0;
const char* g_countPath = nullptr;
// The scope is kept in two spellings: as given but normalised here, and with symbolic links
// resolved in g_scopeReal. Callers may pass either form, while /proc/self/fd reports the resolved
// one.
char g_scope[PATH_MAX];
size_t g_scopeLen = 0;
char g_scopeReal[PATH_MAX];
// Stays 0 when realpath fails, for instance because the folder does not exist yet. UnderScope then
// matches the given spelling alone.
size_t g_scopeRealLen = 0;

// Holds only outermost calls inside the scope. The atomic increment gives each call its own
// number, so two threads cannot both be the Nth.
std::atomic<long> g_calls[kFnCount];
std::atomic<bool> g_fired{false};

// Per descriptor: 0 not known yet, 1 a file in the scope, 2 anything else.
constexpr int kFdMax = 4096;
// Caches the answer of FdInScope. Descriptor numbers are reused, so an entry must be cleared
// whenever its number is opened or closed. Descriptors of 4096 and above are looked up on every
// call.
std::atomic<unsigned char> g_fdState[kFdMax];

// Calls made by the injector itself, or by the library while inside a
// wrapper, are passed through uncounted.
__attribute__((tls_model("initial-exec"))) thread_local int t_depth = 0;

// Must be constructed before Decide is called, because Decide takes a depth of exactly 1 as the
// outermost call. A wrapper entered while another is still running on the same thread sees 2 and
// passes straight through.
struct Depth {
    Depth() { ++t_depth; }
    ~Depth() { --t_depth; }
    bool Outer() const { return t_depth == 1; }
};

// Reads exactly n characters, so it can parse a number in the middle of a string. Signs, spaces
// and an empty range are refused, and out is left untouched on failure.
bool ParseLong(const char* s, size_t n, long& out) {
    if (n == 0) return false;
    long v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// The length is compared first, which keeps memcmp within word and stops a prefix such as "open"
// from matching "openat".
bool Same(const char* s, size_t n, const char* word) { return strlen(word) == n && memcmp(s, word, n) == 0; }

// Removes "." and ".." parts and repeated separators of an absolute path, in place.
void Normalise(char* path) {
    // The result is written over the input. In an absolute path each part follows at least one
    // separator, so out never overtakes in. For example, "/a//b/../c" becomes "/a/c".
    char* out = path;
    const char* in = path;
    while (*in) {
        while (*in == '/') ++in;
        const char* part = in;
        while (*in && *in != '/') ++in;
        size_t n = static_cast<size_t>(in - part);
        // An empty part comes from a trailing separator.
        if (n == 0 || (n == 1 && part[0] == '.')) continue;
        if (n == 2 && part[0] == '.' && part[1] == '.') {
            // Steps back onto the separator of the last part kept, which drops that part. At the
            // root there is nothing to drop, so "/.." stays "/".
            while (out > path && *--out != '/') {
            }
            continue;
        }
        *out++ = '/';
        // The source and target can overlap once something earlier has been removed, hence memmove
        // rather than memcpy.
        memmove(out, part, n);
        out += n;
    }
    // Every part cancelled out, so the root itself is left.
    if (out == path) *out++ = '/';
    *out = '\0';
}

// Splits at the first two colons: "write:3:EIO" gives kWrite, call 3, and Fail with EIO. Whatever
// does not parse leaves g_target at -1, so no fault is applied.
void ParseFault(const char* fault) {
    const char* c1 = strchr(fault, ':');
    const char* c2 = c1 ? strchr(c1 + 1, ':') : nullptr;
    // c2 is also null when the first colon is missing, so this one test covers both.
    if (!c2) return;
    int fn = -1;
    for (int i = 0; i < kFnCount; ++i)
        if (Same(fault, static_cast<size_t>(c1 - fault), kFnNames[i])) fn = i;
    long n = 0;
    if (fn < 0 || !ParseLong(c1 + 1, static_cast<size_t>(c2 - c1 - 1), n) || n < 1) return;
    const char* what = c2 + 1;
    size_t len = strlen(what);
    long number = 0;
    if (Same(what, len, "short")) {
        g_action = Action::Short;
    } else if (Same(what, len, "kill")) {
        g_action = Action::Kill;
    } else if (ParseLong(what, len, number)) {
        // The number becomes errno as it stands: "read:2:28" makes the second read fail with errno
        // 28.
        g_action = Action::Fail;
        g_errno = static_cast<int>(number);
    } else {
        for (const ErrnoName& e : kErrnos)
            if (Same(what, len, e.name)) {
                g_action = Action::Fail;
                g_errno = e.value;
            }
        if (g_action == Action::None) return;
    }
    // Set last, after the action is known, so an unknown action word returns with no target
    // chosen.
    g_target = fn;
    g_targetCall = n;
}

// Runs from the constructor and from the wrappers, since other code in the process may open files
// before this library's constructor has run.
void Init() {
    int expected = 0;
    if (g_initState.load(std::memory_order_relaxed) != 0) return;
    // A call made while another thread reads the settings passes uncounted.
    if (!g_initState.compare_exchange_strong(expected, 1)) return;
    if (const char* fault = getenv("VELTRANE_FAULT")) ParseFault(fault);
    g_countPath = getenv("VELTRANE_FAULT_COUNT");
    if (g_countPath && !*g_countPath) g_countPath = nullptr;
    const char* scope = getenv("VELTRANE_FAULT_SCOPE");
    // A relative or overlong scope is ignored, which leaves g_scopeLen at 0 and makes every call
    // count, as with no scope at all.
    if (scope && scope[0] == '/' && strlen(scope) < sizeof g_scope) {
        strcpy(g_scope, scope);
        Normalise(g_scope);
        g_scopeLen = strlen(g_scope);
        if (realpath(g_scope, g_scopeReal)) g_scopeRealLen = strlen(g_scopeReal);
    }
}

template <class F>
F Next(F& slot, const char* name) {
    // RTLD_NEXT finds the definition that follows this library in the search order, not the
    // wrapper itself, which would call itself for ever.
    if (!slot) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return slot;
}
// Each use expands to its own lambda with its own static slot, so dlsym is asked once per place of
// use and the type comes from the declared function. The slot starts from a constant and needs no
// guarded initialisation.
#define REAL(name)                                   \
    ([]() {                                          \
        static decltype(&::name) slot = nullptr;     \
        return Next(slot, #name);                    \
    }())

// Expects a normalised absolute path. The character after the prefix must end the path or be a
// separator: with scope "/tmp/a", both "/tmp/a" and "/tmp/a/x" match, but "/tmp/ab" does not.
bool UnderScope(const char* abs) {
    auto under = [abs](const char* scope, size_t len) {
        if (len == 0) return false;
        // The root needs its own case, because in "/x" the character after the prefix is "x", not
        // a separator.
        if (len == 1) return true;   // the scope is "/"
        return strncmp(abs, scope, len) == 0 && (abs[len] == '\0' || abs[len] == '/');
    };
    return under(g_scope, g_scopeLen) || under(g_scopeReal, g_scopeRealLen);
}

bool HasScope() { return g_scopeLen > 0; }

// The path a descriptor was opened with, from /proc/self/fd; false for pipes,
// sockets and descriptors that are not open.
bool FdPath(int fd, char* out, size_t size) {
    // The link name is built by hand because the stdio formatting functions are not
    // async-signal-safe.
    char link[40] = "/proc/self/fd/";
    char digits[16];
    int n = 0;
    unsigned v = static_cast<unsigned>(fd);
    do {
        // Digits come out lowest first: 42 is stored as "2", "4", and the loop below copies them
        // backwards.
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    size_t at = strlen(link);
    while (n) link[at++] = digits[--n];
    link[at] = '\0';
    // readlink does not terminate its result, so one byte is held back for the terminator.
    ssize_t len = readlink(link, out, size - 1);
    // A pipe or socket reads as a name such as "pipe:[123]", without a leading slash, and a closed
    // descriptor makes readlink fail.
    if (len <= 0 || out[0] != '/') return false;
    out[len] = '\0';
    return true;
}

// Works on the text of the path, so a file that does not exist yet can be judged before it is
// created. Links inside the path are not followed.
bool PathInScopeAt(int dirfd, const char* path) {
    if (!HasScope()) return true;
    if (!path) return false;
    // Room for the longest base, a separator and the longest path: (PATH_MAX - 1) + 1 + (PATH_MAX
    // - 1) plus the terminator is exactly 2 * PATH_MAX.
    char abs[2 * PATH_MAX];
    size_t len = strlen(path);
    if (len >= PATH_MAX) return false;
    if (path[0] == '/') {
        memcpy(abs, path, len + 1);
    } else {
        if (dirfd == AT_FDCWD) {
            if (!getcwd(abs, PATH_MAX)) return false;
        } else if (!FdPath(dirfd, abs, PATH_MAX)) {
            return false;
        }
        size_t base = strlen(abs);
        // A base of "/" gives a double separator here, which Normalise removes.
        abs[base] = '/';
        memcpy(abs + base + 1, path, len + 1);
    }
    Normalise(abs);
    return UnderScope(abs);
}

bool PathInScope(const char* path) { return PathInScopeAt(AT_FDCWD, path); }

// The first answer is kept until Forget clears it, so renaming an open file out of the scope does
// not change how calls on its descriptor are counted.
bool FdInScope(int fd) {
    if (!HasScope()) return true;
    if (fd < 0) return false;
    if (fd < kFdMax) {
        unsigned char state = g_fdState[fd].load(std::memory_order_relaxed);
        if (state != 0) return state == 1;
    }
    char path[PATH_MAX];
    bool in = FdPath(fd, path, sizeof path) && UnderScope(path);
    // A negative answer is stored as well, so repeated writes to a terminal or pipe cost one
    // readlink in all.
    if (fd < kFdMax) g_fdState[fd].store(in ? 1 : 2, std::memory_order_relaxed);
    return in;
}

// A null stream means "flush everything" to fflush. It belongs to no folder, so it counts only
// when there is no scope.
bool FileInScope(FILE* fp) { return fp ? FdInScope(fileno(fp)) : !HasScope(); }

// A descriptor was opened or closed: what it refers to is looked up again.
void Forget(int fd) {
    if (fd >= 0 && fd < kFdMax) g_fdState[fd].store(0, std::memory_order_relaxed);
}
// Replaces whatever was cached under this number with a fresh answer. A failed open passes -1,
// which is ignored.
void Track(int fd) {
    Forget(fd);
    if (fd >= 0 && HasScope()) FdInScope(fd);
}

// Text that does not fit is cut off. No terminator is written, as the caller works with the
// distance between at and the start of its buffer.
void Append(char*& at, const char* end, const char* text) {
    while (*text && at < end) *at++ = *text++;
}
void AppendNumber(char*& at, const char* end, long value) {
    char digits[24];
    int n = 0;
    unsigned long v = static_cast<unsigned long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n && at < end) *at++ = digits[--n];
}

// "function count" lines for every function called, then "fired function N"
// when the fault was applied.
void WriteCounts() {
    // Runs at exit and again when the library is unloaded. Each run truncates the file, so the
    // later report replaces the earlier one with totals that are at least as high.
    if (!g_countPath) return;
    Depth depth;
    const int savedErrno = errno;
    char buf[4096];
    char* at = buf;
    const char* end = buf + sizeof buf;
    for (int i = 0; i < kFnCount; ++i) {
        long n = g_calls[i].load();
        if (n == 0) continue;
        Append(at, end, kFnNames[i]);
        Append(at, end, " ");
        AppendNumber(at, end, n);
        Append(at, end, "\n");
    }
    if (g_fired.load()) {
        Append(at, end, "fired ");
        // g_fired is set only after fn matched g_target, so the index is valid here.
        Append(at, end, kFnNames[g_target]);
        Append(at, end, " ");
        AppendNumber(at, end, g_targetCall);
        Append(at, end, "\n");
    }
    // The real functions are used throughout, so writing the report is neither counted nor hit by
    // the fault.
    int fd = REAL(open)(g_countPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const char* p = buf;
        while (p < at) {
            ssize_t n = REAL(write)(fd, p, static_cast<size_t>(at - p));
            // An interrupted write is tried again; another error gives up the rest of the report.
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) p += n;
        }
        REAL(close)(fd);
    }
    errno = savedErrno;
}

// Counts a call that concerns the scope and says what to do with it.
Action Count(Fn fn, bool inScope) {
    if (!inScope) return Action::None;
    // fetch_add returns the value before the call. For "write:3:EIO" the third write gets 2 back,
    // n becomes 3 and the fault applies; the fourth gets 4 and goes through.
    long n = g_calls[fn].fetch_add(1) + 1;
    if (fn != g_target || n != g_targetCall) return Action::None;
    // Set before WriteCounts, so the report of a killed process also has its "fired" line.
    g_fired.store(true);
    if (g_action == Action::Kill) {
        // SIGKILL runs no exit handlers, so the report has to be written now.
        WriteCounts();
        kill(getpid(), SIGKILL);
        _exit(128 + SIGKILL);
    }
    // errno is set here, and the wrapper has to keep it until it returns. Short is acted on only
    // by the wrappers that have a case for it; the others test for Fail and otherwise run the call
    // unchanged.
    if (g_action == Action::Fail) errno = g_errno;
    return g_action;
}

// What a wrapper does with a call: counts it when it is the outermost one.
Action Decide(Fn fn, bool inScope) {
    Init();
    return t_depth == 1 ? Count(fn, inScope) : Action::None;
}

// Sets glibc's own error flag, which ferror reads. fp must not be null.
void MarkError(FILE* fp) { fp->_flags |= _IO_ERR_SEEN; }

// O_TMPFILE contains the bit of O_DIRECTORY, so all its bits are compared; a plain "and" would
// also take a directory open for one that carries a mode.
bool TakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

__attribute__((constructor)) void Load() {
    Init();
    // Before the sanitizer's leak check, which ends the process its own way.
    atexit(WriteCounts);
}
__attribute__((destructor)) void Unload() { WriteCounts(); }

// ---- the common shapes of the wrappers ------------------------------------------------

template <class Call>
int OpenLike(Fn fn, bool inScope, Call call) {
    Depth depth;
    Action a = Decide(fn, inScope);
    // Nothing was opened, so no descriptor leaks and the cache stays as it is.
    if (a == Action::Fail) return -1;
    int fd = call();
    if (depth.Outer()) Track(fd);
    return fd;
}

FILE* FopenLike(Fn fn, const char* path, const char* mode, decltype(&::fopen) real) {
    Depth depth;
    if (Decide(fn, PathInScope(path)) == Action::Fail) return nullptr;
    FILE* fp = real(path, mode);
    if (fp && depth.Outer()) Track(fileno(fp));
    return fp;
}

// For functions that report failure as -1 with errno and neither open nor close a descriptor, so
// the cache needs no update.
template <class Call>
int IntCall(Fn fn, bool inScope, Call call) {
    Depth depth;
    if (Decide(fn, inScope) == Action::Fail) return -1;
    return call();
}

}  // namespace

// ---- the interposed functions ----------------------------------------------------------

extern "C" {

// Declared here so that REAL can take their types with decltype.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
int mkstemp64(char* tmpl);
int mkostemp64(char* tmpl, int flags);

// Reading an argument the caller did not pass is undefined, so mode is fetched only when the flags
// call for it and is 0 otherwise. The macro leaves mode declared in the wrapper for its lambda to
// use.
#define VARIADIC_MODE(flags)              \
    mode_t mode = 0;                      \
    if (TakesMode(flags)) {               \
        va_list ap;                       \
        va_start(ap, flags);              \
        mode = va_arg(ap, mode_t);        \
        va_end(ap);                       \
    }

int open(const char* path, int flags, ...) {
    VARIADIC_MODE(flags);
    // Needed although Decide calls Init too: PathInScope is evaluated as an argument, before
    // OpenLike starts, and must already see the scope. The other wrappers call Init first for the
    // same reason.
    Init();
    return OpenLike(kOpen, PathInScope(path), [&] { return REAL(open)(path, flags, mode); });
}
int open64(const char* path, int flags, ...) {
    VARIADIC_MODE(flags);
    Init();
    // open64 has its own counter, so "open:2:EIO" does not count calls made under this name.
    return OpenLike(kOpen64, PathInScope(path), [&] { return REAL(open64)(path, flags, mode); });
}
int openat(int dirfd, const char* path, int flags, ...) {
    VARIADIC_MODE(flags);
    Init();
    return OpenLike(kOpenat, PathInScopeAt(dirfd, path), [&] { return REAL(openat)(dirfd, path, flags, mode); });
}
int openat64(int dirfd, const char* path, int flags, ...) {
    VARIADIC_MODE(flags);
    Init();
    return OpenLike(kOpenat64, PathInScopeAt(dirfd, path),
                    [&] { return REAL(openat64)(dirfd, path, flags, mode); });
}
// What the fortified headers call instead of open and openat.
int __open_2(const char* path, int flags) {
    Init();
    // Counted as kOpen, so a fault on "open" hits the same call whether or not the program was
    // built with fortified headers.
    return OpenLike(kOpen, PathInScope(path), [&] { return REAL(__open_2)(path, flags); });
}
int __open64_2(const char* path, int flags) {
    Init();
    return OpenLike(kOpen64, PathInScope(path), [&] { return REAL(__open64_2)(path, flags); });
}
int __openat_2(int dirfd, const char* path, int flags) {
    Init();
    return OpenLike(kOpenat, PathInScopeAt(dirfd, path), [&] { return REAL(__openat_2)(dirfd, path, flags); });
}
int __openat64_2(int dirfd, const char* path, int flags) {
    Init();
    return OpenLike(kOpenat64, PathInScopeAt(dirfd, path), [&] { return REAL(__openat64_2)(dirfd, path, flags); });
}
int creat(const char* path, mode_t mode) {
    Init();
    return OpenLike(kCreat, PathInScope(path), [&] { return REAL(creat)(path, mode); });
}
int creat64(const char* path, mode_t mode) {
    Init();
    return OpenLike(kCreat64, PathInScope(path), [&] { return REAL(creat64)(path, mode); });
}

FILE* fopen(const char* path, const char* mode) {
    Init();
    return FopenLike(kFopen, path, mode, REAL(fopen));
}
FILE* fopen64(const char* path, const char* mode) {
    Init();
    return FopenLike(kFopen64, path, mode, REAL(fopen64));
}

ssize_t read(int fd, void* buf, size_t count) {
    Depth depth;
    Init();
    switch (Decide(kRead, FdInScope(fd))) {
    case Action::Fail: return -1;
    // A request for 8 bytes becomes 4. A request for 1 becomes 0, and a read that returns 0 looks
    // like end of file.
    case Action::Short: return REAL(read)(fd, buf, count / 2);
    default: return REAL(read)(fd, buf, count);
    }
}

ssize_t write(int fd, const void* buf, size_t count) {
    Depth depth;
    Init();
    switch (Decide(kWrite, FdInScope(fd))) {
    case Action::Fail: return -1;
    case Action::Short: return REAL(write)(fd, buf, count / 2);
    default: return REAL(write)(fd, buf, count);
    }
}

ssize_t writev(int fd, const struct iovec* iov, int iovcnt) {
    Depth depth;
    Init();
    switch (Decide(kWritev, FdInScope(fd))) {
    case Action::Fail: return -1;
    // With two buffers of 8 bytes, 4 of the 16 are written and the second buffer is not touched.
    case Action::Short:
        // Half of the first buffer is fewer bytes than asked for.
        return iovcnt > 0 ? REAL(write)(fd, iov[0].iov_base, iov[0].iov_len / 2) : 0;
    default: return REAL(writev)(fd, iov, iovcnt);
    }
}

size_t fread(void* ptr, size_t size, size_t nmemb, FILE* fp) {
    Depth depth;
    Init();
    switch (Decide(kFread, FileInScope(fp))) {
    case Action::Fail:
        // Without the flag, a return of 0 would look like end of file to a caller that checks
        // ferror.
        MarkError(fp);
        return 0;
    // Halves the items, not the bytes, so no item is split.
    case Action::Short: return REAL(fread)(ptr, size, nmemb / 2, fp);
    default: return REAL(fread)(ptr, size, nmemb, fp);
    }
}

size_t fwrite(const void* ptr, size_t size, size_t nmemb, FILE* fp) {
    Depth depth;
    Init();
    switch (Decide(kFwrite, FileInScope(fp))) {
    case Action::Fail:
        MarkError(fp);
        return 0;
    case Action::Short: {
        // Stdio writes fewer items only when the disk refused the rest.
        size_t done = REAL(fwrite)(ptr, size, nmemb / 2, fp);
        MarkError(fp);
        errno = ENOSPC;
        return done;
    }
    default: return REAL(fwrite)(ptr, size, nmemb, fp);
    }
}

int fflush(FILE* fp) {
    Depth depth;
    Init();
    if (Decide(kFflush, FileInScope(fp)) == Action::Fail) {
        // The buffered bytes are lost, as when the disk refused them.
        int err = errno;
        if (fp) {
            // Dropping the buffer keeps a later flush or fclose from writing the bytes after all.
            __fpurge(fp);
            MarkError(fp);
        }
        // Restores the injected error in case the steps above changed errno.
        errno = err;
        return EOF;
    }
    return REAL(fflush)(fp);
}

int fclose(FILE* fp) {
    Depth depth;
    Init();
    // Taken first, because the stream can no longer be asked once it is closed.
    int fd = fp ? fileno(fp) : -1;
    Action a = Decide(kFclose, FileInScope(fp));
    if (depth.Outer()) Forget(fd);
    if (a == Action::Fail) {
        // The stream is gone either way; what it still held never reached the file.
        int err = errno;
        // The purge has to come before the real fclose, which would otherwise flush the buffer
        // into the file.
        __fpurge(fp);
        REAL(fclose)(fp);
        errno = err;
        return EOF;
    }
    return REAL(fclose)(fp);
}

int close(int fd) {
    Depth depth;
    Init();
    Action a = Decide(kClose, FdInScope(fd));
    // Comes after FdInScope, which may just have stored an answer, and before the real close. Once
    // the number is released another thread may get it, and a later Forget would wipe that
    // thread's new entry.
    if (depth.Outer()) Forget(fd);
    if (a == Action::Fail) {
        // Linux releases the descriptor even when close reports an error.
        int err = errno;
        REAL(close)(fd);
        errno = err;
        return -1;
    }
    return REAL(close)(fd);
}

int fsync(int fd) {
    Init();
    return IntCall(kFsync, FdInScope(fd), [&] { return REAL(fsync)(fd); });
}
int fdatasync(int fd) {
    Init();
    return IntCall(kFdatasync, FdInScope(fd), [&] { return REAL(fdatasync)(fd); });
}

int mkstemp(char* tmpl) {
    Init();
    // The scope is judged from the template before its X characters are replaced, which is enough
    // because they do not alter the folder.
    return OpenLike(kMkstemp, PathInScope(tmpl), [&] { return REAL(mkstemp)(tmpl); });
}
int mkstemp64(char* tmpl) {
    Init();
    // Shares the counter of mkstemp, unlike open64 and fopen64, which have their own.
    return OpenLike(kMkstemp, PathInScope(tmpl), [&] { return REAL(mkstemp64)(tmpl); });
}
int mkostemp(char* tmpl, int flags) {
    Init();
    return OpenLike(kMkostemp, PathInScope(tmpl), [&] { return REAL(mkostemp)(tmpl, flags); });
}
int mkostemp64(char* tmpl, int flags) {
    Init();
    return OpenLike(kMkostemp, PathInScope(tmpl), [&] { return REAL(mkostemp64)(tmpl, flags); });
}
char* mkdtemp(char* tmpl) {
    // Written out in full because mkdtemp reports failure as a null pointer, which the shared
    // shapes returning int cannot do.
    Depth depth;
    Init();
    if (Decide(kMkdtemp, PathInScope(tmpl)) == Action::Fail) return nullptr;
    return REAL(mkdtemp)(tmpl);
}
int mkdir(const char* path, mode_t mode) {
    Init();
    return IntCall(kMkdir, PathInScope(path), [&] { return REAL(mkdir)(path, mode); });
}

int rename(const char* from, const char* to) {
    Init();
    // One end inside the scope is enough, and a rename with both ends inside still counts once.
    return IntCall(kRename, PathInScope(from) || PathInScope(to), [&] { return REAL(rename)(from, to); });
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
    Init();
    return IntCall(kRenameat, PathInScopeAt(fromDir, from) || PathInScopeAt(toDir, to),
                   [&] { return REAL(renameat)(fromDir, from, toDir, to); });
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    Init();
    return IntCall(kRenameat2, PathInScopeAt(fromDir, from) || PathInScopeAt(toDir, to),
                   [&] { return REAL(renameat2)(fromDir, from, toDir, to, flags); });
}
int link(const char* from, const char* to) {
    Init();
    return IntCall(kLink, PathInScope(from) || PathInScope(to), [&] { return REAL(link)(from, to); });
}
int unlink(const char* path) {
    Init();
    return IntCall(kUnlink, PathInScope(path), [&] { return REAL(unlink)(path); });
}

int fchmod(int fd, mode_t mode) {
    Init();
    return IntCall(kFchmod, FdInScope(fd), [&] { return REAL(fchmod)(fd, mode); });
}
int fchown(int fd, uid_t owner, gid_t group) {
    Init();
    return IntCall(kFchown, FdInScope(fd), [&] { return REAL(fchown)(fd, owner, group); });
}
int ftruncate(int fd, off_t length) {
    Init();
    return IntCall(kFtruncate, FdInScope(fd), [&] { return REAL(ftruncate)(fd, length); });
}
int flock(int fd, int operation) {
    Init();
    return IntCall(kFlock, FdInScope(fd), [&] { return REAL(flock)(fd, operation); });
}

}  // extern "C"
