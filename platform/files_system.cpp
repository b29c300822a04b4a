#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/file_io.h"

// The file operations of files.h that ask the system (Linux).

namespace {

// Copies from to a new file beside to, then moves that over to: a reader of
// `to` sees either the old file or the whole new one. The copy keeps the
// mode, and the owner where the process may set it, as a move would.
void CopyAcross(const CString& from, const CString& to) {
    auto fail = [&](int err) { throw CFileException::FromErrno(FileOperation::Rename, from, err, to); };
    CFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) fail(errno);
    struct stat st {};
    if (::fstat(in.Get(), &st) != 0) fail(errno);
    if (!S_ISREG(st.st_mode)) fail(EXDEV);   // a folder is not moved across file systems
    const int err = CopyIntoPlace(in.Get(), to, {st.st_mode & 07777, true, st.st_uid, st.st_gid},
                                  [&](const CString& copy) { return ::rename(copy.c_str(), to.c_str()) == 0 ? 0 : errno; });
    if (err != 0) fail(err);
    SyncFolder(FolderOf(to));
    if (::unlink(from.c_str()) != 0) throw CFileException::FromErrno(FileOperation::Remove, from, errno);
}

}  // namespace

CString FolderOf(const CString& path) {
    int slash = path.ReverseFind('/');
    if (slash < 0) return ".";
    return slash == 0 ? CString("/") : path.Left(slash);
}

// ---- CFile ---------------------------------------------------------------

bool CFile::GetStatus(const CString& path, CFileStatus& status) {
    struct stat st {};
    if (path.IsEmpty() || ::stat(path.c_str(), &st) != 0) return false;
    status.isDirectory = S_ISDIR(st.st_mode);
    status.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    status.size = static_cast<long long>(st.st_size);
    status.mtime = st.st_mtime;
    return true;
}

void CFile::Remove(const CString& path) {
    if (::unlink(path.c_str()) != 0) throw CFileException::FromErrno(FileOperation::Remove, path, errno);
}

void CFile::Rename(const CString& from, const CString& to) {
    int err = 0;
    if (CrossDeviceRenameForced()) err = EXDEV;
    else if (::rename(from.c_str(), to.c_str()) != 0) err = errno;
    if (err == 0) return;
    if (err != EXDEV) throw CFileException::FromErrno(FileOperation::Rename, from, err, to);
    CopyAcross(from, to);
}

bool CFile::CanOpenForReading(const CString& path) {
    // Looked at before it is opened: opening a FIFO would wait for a writer.
    struct stat st {};
    if (path.IsEmpty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    CFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- folders and temporary files ------------------------------------------

CString GetCurrentDirectoryA() {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return CString(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 20)) return CString();
        buf.resize(buf.size() * 2);
    }
}

bool SetCurrentDirectoryA(const CString& path) { return !path.IsEmpty() && ::chdir(path.c_str()) == 0; }

CString GetModuleFileNameA() { return ReadLink("/proc/self/exe"); }

CString GetTempPathA() {
    const char* env = std::getenv("TMPDIR");
    CString path = (env && *env) ? CString(env) : CString("/tmp");
    if (path.back() != '/') path += '/';
    return path;
}

CString GetTempFileNameA(const CString& folder, const CString& prefix, unsigned unique) {
    auto nameFor = [&](unsigned number) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
        return JoinPath(folder, prefix + hex + ".TMP");
    };
    if (unique != 0) return nameFor(unique);
    static unsigned calls = 0;
    unsigned start = static_cast<unsigned>(std::time(nullptr)) ^ (static_cast<unsigned>(::getpid()) << 5) ^ (calls++ * 7919u);
    start = start % 0xFFFFu;   // 0 .. 0xFFFE; the name number is start + 1
    if (TempFileFirstNumber() != 0) start = (TempFileFirstNumber() - 1) % 0xFFFFu;
    for (unsigned tried = 0; tried < 0xFFFFu; ++tried) {
        unsigned number = (start + tried) % 0xFFFFu + 1;
        CString path = nameFor(number);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);   // whatever the umask says
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return CString();
    }
    return CString();
}
