#include "platform/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/file_io.h"
#include "platform/safe_file_system.h"

// The system's side of the safe replacement (Linux).

namespace {

// As many links as the kernel follows before it says ELOOP.
constexpr int kMaxLinks = 40;

int g_noReplaceRoad = 0;

// The name a chain of symbolic links ends at, whether or not it exists.
CString FollowLinks(CString path) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        const CString link = ReadLink(path);
        if (link.IsEmpty()) break;
        // A relative link is relative to the folder that holds it.
        path = link[0] == '/' || path.Find('/') < 0 ? link : JoinPath(FolderOf(path), link);
    }
    return path;
}

// While it is alive, a reader that went away gives EPIPE instead of ending
// the program by SIGPIPE, so the caller still reports it and removes its
// temporary files.
class CSigpipeBlocked {
public:
    CSigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~CSigpipeBlocked() {
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            sigtimedwait(&pipe_, nullptr, &now);   // ours: taken before it is unblocked
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    CSigpipeBlocked(const CSigpipeBlocked&) = delete;
    CSigpipeBlocked& operator=(const CSigpipeBlocked&) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
    bool wasPending_ = false;
};

}  // namespace

unsigned NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int RenameReplacing(const CString& from, const CString& to) { return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno; }

// rename(2) that never replaces: 0, EEXIST when `to` exists, or the error.
int RenameNoReplace(const CString& from, const CString& to) {
    int road = g_noReplaceRoad;
    if (road == 0) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
        road = 1;   // the file system lacks the flag
    }
    if (road == 1) {
        // A hard link is never made over an existing name.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return 0;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    }
    // No hard links either: claim the name, then rename over the claim.
    CFd claim(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (claim.Get() < 0) return errno;
    claim.Close();
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    const int err = errno;
    ::unlink(to.c_str());
    return err;
}

void PutInPlace(const CString& from, const OutputTarget& target, bool mustNotExist, unsigned newMode) {
    const CString& name = target.shownPath;
    FileAttributes attributes{newMode};
    struct stat old {};
    if (!mustNotExist && ::stat(target.path.c_str(), &old) == 0 && !S_ISDIR(old.st_mode)) {
        // Refused, as the system this program comes from refuses to delete a
        // read-only file; Linux would let the rename replace it.
        if ((old.st_mode & 0222) == 0 || ::access(target.path.c_str(), W_OK) != 0)
            throw CFileException(FileOperation::Write, name, "the file is read-only", EACCES);
        attributes = {static_cast<unsigned>(old.st_mode & 07777), true, old.st_uid, old.st_gid};
    }
    CFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) FailWrite(name, errno);

    CString placedAt;
    int err = EXDEV;
    if (!CrossDeviceRenameForced()) {
        if ((err = FinishFile(in.Get(), attributes)) != 0) FailWrite(name, err);
        err = PlaceFinishedFile(from, target.path, mustNotExist, placedAt);
    }
    if (err == EXDEV) {
        // Across file systems a copy beside the target is renamed, so the
        // replacement stays one step.
        err = CopyIntoPlace(in.Get(), target.path, attributes,
                            [&](const CString& copy) { return PlaceFinishedFile(copy, target.path, mustNotExist, placedAt); });
        if (err != 0) FailWrite(name, err);
        ::unlink(from.c_str());
    }
    if (err != 0) FailWrite(name, err);
    SyncFolder(FolderOf(target.path));
    if (placedAt != target.path)
        throw CFileException(FileOperation::Write, name,
                             "the file appeared while converting; the result is in " + placedAt, EEXIST, placedAt);
}

// Writes into a device, FIFO or standard output, which stays what it is.
void IntoStream(const OutputTarget& target, const std::function<int(int out)>& write) {
    CSigpipeBlocked noSigpipe;
    CFd own;
    int out = target.fd;
    if (out < 0) {
        own.Reset(::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (own.Get() < 0) FailWrite(target.shownPath, errno);
        out = own.Get();
    } else {
        std::fflush(stdout);   // what the program printed comes first
    }
    int err = write(out);
    if (const int closeErr = own.Close(); err == 0) err = closeErr;
    if (err != 0) FailWrite(target.shownPath, err);
}

OutputTarget ResolvePathTarget(const CString& path) {
    OutputTarget target;
    target.path = target.shownPath = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            target.kind = OutputTarget::Kind::Other;
            target.error = errno;
            return target;
        }
        target.kind = OutputTarget::Kind::Missing;
    } else if (S_ISREG(st.st_mode)) {
        target.kind = OutputTarget::Kind::Regular;
    } else if (S_ISDIR(st.st_mode)) {
        target.kind = OutputTarget::Kind::Directory;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) {
        target.kind = OutputTarget::Kind::Stream;
    } else {
        target.kind = OutputTarget::Kind::Other;
    }
    if (target.kind == OutputTarget::Kind::Missing || target.kind == OutputTarget::Kind::Regular)
        target.path = FollowLinks(path);
    return target;
}

// ---- CStagedInput ----------------------------------------------------------

bool CStagedInput::Open(const CString& path, CString& problem) {
    RemoveCopy();
    path_ = path;
    problem.clear();
    const bool standardInput = path == "-";
    const CString shown = standardInput ? CString("standard input") : "the input file " + path;
    struct stat st {};
    if (standardInput) {
        if (::fstat(STDIN_FILENO, &st) != 0) {
            problem = shown + " cannot be read: " + std::strerror(errno) + ".";
            return false;
        }
    } else if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        return true;   // a file, or nothing at all: the run opens it and says what is wrong
    }
    if (S_ISCHR(st.st_mode) && standardInput && ::isatty(STDIN_FILENO)) {
        problem = shown + " is a terminal, not a file.";
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        problem = shown + " is a device, not a file.";
    } else if (S_ISDIR(st.st_mode)) {
        problem = shown + " is a folder, not a file.";
    } else if (S_ISSOCK(st.st_mode) && !standardInput) {
        problem = shown + " is a socket, not a file.";
    } else if (!S_ISFIFO(st.st_mode) && !standardInput) {
        problem = shown + " is not a file.";
    }
    if (!problem.IsEmpty()) return false;

    if (standardInput) {
        Copy(STDIN_FILENO, shown);
    } else {
        // A FIFO: this waits for its writer, as reading it would.
        CFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.Get() < 0) throw CFileException::FromErrno(FileOperation::Open, path, errno);
        Copy(in.Get(), path);
    }
    path_ = copy_;
    return true;
}

void SetNoReplaceRoadForTesting(int road) { g_noReplaceRoad = road; }
