/*
 * Answers the platform's file-system questions with thin wrappers over Linux system calls.
 * Failures come back in one of three forms: the errno value itself with 0 for success, -1 with
 * errno left set, or a plain false or empty result. Callers must know which form they hold and
 * read errno before another call changes it. Apart from CFileLock, which keeps a descriptor until
 * it is destroyed, nothing here holds state between calls, and an opened descriptor belongs to the
 * caller.
 */
#include "platform/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Device and inode identify the file. The change time is kept beside the modification time because
// a program can set the latter back, while doing so moves the former.
FileStamp StampOf(const struct stat& st) {
    return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<int64_t>(st.st_size), Ns(st.st_mtim), Ns(st.st_ctim)};
}

}  // namespace

int LastPathSeparator(const CString& path) { return path.ReverseFind('/'); }

bool IsAbsolutePath(const CString& path) { return !path.IsEmpty() && path[0] == '/'; }

int OpenFileDescriptor(const CString& path, bool write, bool create) {
    int oflags = O_CLOEXEC | (write ? O_WRONLY : O_RDONLY);
    if (write && create) oflags |= O_CREAT | O_TRUNC;
    const int fd = ::open(path.c_str(), oflags, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    // Opening a folder for reading succeeds on Linux, so the type has to be checked on the
    // descriptor afterwards.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // Saved before close(), which may overwrite errno. When fstat fails, st is still zeroed,
        // so S_ISDIR is false and errno is taken.
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

CString HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return CString(home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return CString(pw->pw_dir);
    return CString();
}

CString UserConfigFolder(const CString&) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as it would make the profile's place depend on the current
    // folder.
    if (xdg && xdg[0] == '/') return CString(xdg);
    return HomeFolder() + "/.config";
}

bool AdoptProfileFromWindowsFolder(const CString&, CString&) { return false; }

void RemoveFileQuietly(const CString& path) { ::unlink(path.c_str()); }

int FolderWriteProblem(const CString& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // Making a file in a folder takes both write and search permission, hence the two bits.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
    return 0;
}

int MakeFolders(const CString& folder) {
    if (folder.IsEmpty()) return 0;
    // Starts at 1 so that the root's own slash is never taken as an empty part: "/a/b" makes "/a"
    // at i = 2 and "/a/b" at i = 4.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/') continue;
        const CString part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    // EEXIST above is also what mkdir says when a plain file has the name, so the last part is
    // checked here.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool SameFile(const CString& a, const CString& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool StampOfDescriptor(int fd, FileStamp& stamp) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    stamp = StampOf(st);
    return true;
}

bool StampOfFile(const CString& path, FileStamp& stamp) {
    struct stat st {};
    // stat follows links, so the stamp is that of the file pointed at.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp = StampOf(st);
    return true;
}

int64_t FileClockNowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Ns(now);
}

int SizeOfDescriptor(int fd, int64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
    size = static_cast<int64_t>(st.st_size);
    return 0;
}

bool MayWrite(const CString& path) { return ::access(path.c_str(), W_OK) == 0; }

CString RealPathOr(const CString& path) {
    // realpath fails for a file that does not exist yet; a profile not written so far therefore
    // keeps its given path.
    if (char real[PATH_MAX]; ::realpath(path.c_str(), real)) return CString(real);
    return path;
}

long ProcessId() { return static_cast<long>(::getpid()); }

// Signal 0 delivers nothing and just tests for the process. EPERM means it runs under another
// user, so ESRCH alone counts as gone. Zero and negative ids address process groups and are turned
// away first.
bool ProcessGone(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

CString MakeUniqueFolder(const CString& lead) {
    const CString pattern = lead + "XXXXXX";
    // mkdtemp writes the chosen letters over the X's, so it needs a writable, null-terminated
    // copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) return CString();
    return CString(buf.data());
}

std::vector<std::string> NamesInFolder(const CString& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool OwnedByUs(const CString& path, bool folder) {
    struct stat st {};
    // lstat looks at the link itself, so a link to a folder of ours is not taken for the folder.
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid() &&
           (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

bool RemoveTree(const CString& folder) {
    std::error_code ec;
    // The error_code form reports failure without throwing. A folder already missing is no error,
    // so the result is then true, whereas RemoveFile returns false for a missing file.
    std::filesystem::remove_all(folder.c_str(), ec);
    return !ec;
}

bool RemoveFile(const CString& path) { return ::unlink(path.c_str()) == 0; }

bool PathExists(const CString& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

int CreatePrivateFile(const CString& path) {
    // Without O_TRUNC or O_EXCL an existing file keeps its content, and its mode too, since 0600
    // applies at creation.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int FileReadProblem(const CString& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return ENOENT;
    return ::access(path.c_str(), R_OK) == 0 ? 0 : errno;
}

int RenameFile(const CString& from, const CString& to) { return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno; }

// Made without a name where the system can, so that nothing is left when
// the program is killed; else named, and removed at once.
int OpenUnnamedTempFile(const CString& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These three errors can mean that the file system or kernel lacks O_TMPFILE, so the named way
    // is tried. Others, such as EACCES, go straight to the caller.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
    std::string name = std::string(folder) + (folder.empty() || folder.back() != '/' ? "/" : "") + "prints.XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

long ReadAt(int fd, char* data, size_t size, uint64_t offset) {
    return static_cast<long>(::pread(fd, data, size, static_cast<off_t>(offset)));
}

long WriteAt(int fd, const char* data, size_t size, uint64_t offset) {
    return static_cast<long>(::pwrite(fd, data, size, static_cast<off_t>(offset)));
}

void CloseDescriptor(int fd) { ::close(fd); }

long ReadSome(int fd, char* data, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

CFileLock::~CFileLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));   // the lock goes with it
}

int CFileLock::Lock(const CString& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    // Stored before waiting, so the destructor closes the descriptor even when flock fails.
    handle_ = fd;
    // flock blocks until the other holder lets go; a signal can interrupt the wait, which then
    // starts again. The lock belongs to this open of the file, so a second CFileLock in the same
    // process waits as well.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return errno;
    return 0;
}
