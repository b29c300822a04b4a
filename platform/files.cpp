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

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

bool g_forceCrossDevice = false;
unsigned g_tempFirstNumber = 0;

CString ErrnoText(int err) { return CString(std::strerror(err)); }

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
    CFileBeside copy(to);
    if (copy.Fd() < 0) fail(copy.Error());
    if (const int err = CopyData(in.Get(), copy.Fd()); err != 0) fail(err);
    if (const int err = copy.Finish({st.st_mode & 07777, true, st.st_uid, st.st_gid}); err != 0) fail(err);
    if (::rename(copy.Path().c_str(), to.c_str()) != 0) fail(errno);
    copy.Placed();
    if (::unlink(from.c_str()) != 0) throw CFileException::FromErrno(FileOperation::Remove, from, errno);
}

}  // namespace

CString FolderOf(const CString& path) {
    int slash = path.ReverseFind('/');
    if (slash < 0) return ".";
    return slash == 0 ? CString("/") : path.Left(slash);
}

// ---- CFileException ------------------------------------------------------

CFileException::CFileException(CString fileName, CString cause, int osError)
    : CFileException(FileOperation::Access, std::move(fileName), std::move(cause), osError) {}

CFileException::CFileException(FileOperation operation, CString fileName, CString cause, int osError,
                               CString newName)
    : std::runtime_error(fileName + ": " + cause),
      operation_(operation),
      fileName_(std::move(fileName)),
      cause_(std::move(cause)),
      osError_(osError),
      newName_(std::move(newName)) {}

CFileException CFileException::FromErrno(FileOperation operation, const CString& fileName, int osError,
                                         const CString& newName) {
    return CFileException(operation, fileName, ErrnoText(osError), osError, newName);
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
    if (g_forceCrossDevice) err = EXDEV;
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

void ForceCrossDeviceRenameForTesting(bool force) { g_forceCrossDevice = force; }
bool CrossDeviceRenameForced() { return g_forceCrossDevice; }
void SetTempFileFirstNumberForTesting(unsigned first) { g_tempFirstNumber = first & 0xFFFFu; }

// ---- CStdioFile ----------------------------------------------------------

CStdioFile::~CStdioFile() {
    if (fp_) std::fclose(fp_);
}

bool CStdioFile::Open(const CString& path, unsigned flags, CFileException* error) {
    if (fp_) {
        std::fclose(fp_);
        fp_ = nullptr;
    }
    auto fail = [&](int err) {
        if (error) *error = CFileException::FromErrno(FileOperation::Open, path, err);
        return false;
    };
    bool write = (flags & modeWrite) != 0;
    int oflags = O_CLOEXEC | (write ? O_WRONLY : O_RDONLY);
    if (write && (flags & modeCreate)) oflags |= O_CREAT | O_TRUNC;
    int fd = ::open(path.c_str(), oflags, 0666);
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fail(err);
    }
    fp_ = ::fdopen(fd, write ? "wb" : "rb");
    if (!fp_) {
        int err = errno;
        ::close(fd);
        return fail(err);
    }
    path_ = path;
    writing_ = write;
    started_ = false;
    lineEndsKnown_ = false;
    macLineEnds_ = false;
    atEnd_ = false;
    writeError_ = 0;
    pos_ = len_ = 0;
    if (!write) buf_.resize(kBufferSize);
    return true;
}

size_t CStdioFile::Fill(size_t n) {
    size_t avail = len_ - pos_;
    if (avail >= n || atEnd_) return avail;
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, avail);
        pos_ = 0;
        len_ = avail;
    }
    while (len_ < n && !atEnd_) {
        size_t got = std::fread(buf_.data() + len_, 1, buf_.size() - len_, fp_);
        len_ += got;
        if (got == 0) {
            if (std::ferror(fp_)) {
                int err = errno ? errno : EIO;
                std::clearerr(fp_);
                throw CFileException::FromErrno(FileOperation::Read, path_, err);
            }
            atEnd_ = true;
        }
    }
    return len_ - pos_;
}

void CStdioFile::SkipByteOrderMark() {
    started_ = true;
    if (Fill(3) >= 3 && std::memcmp(buf_.data() + pos_, kBom, 3) == 0) pos_ += 3;
}

bool CStdioFile::ReadString(CString& line) {
    line.clear();
    if (!fp_ || writing_) return false;
    if (!started_) SkipByteOrderMark();
    bool any = false;   // consumed a byte of this line, its end included
    for (;;) {
        if (Fill(1) == 0) return any;
        const char* data = buf_.data();
        size_t i = pos_;
        while (i < len_ && data[i] != '\n' && data[i] != '\r') ++i;
        if (i > pos_) {
            line.append(data + pos_, i - pos_);
            any = true;
            pos_ = i;
        }
        if (pos_ == len_) continue;
        char end = data[pos_];
        any = true;
        if (end == '\n') {
            lineEndsKnown_ = true;
            ++pos_;
            return true;
        }
        // A CR: look at the byte after it.
        bool lfFollows = Fill(2) >= 2 && buf_[pos_ + 1] == '\n';
        if (!lineEndsKnown_) {
            lineEndsKnown_ = true;
            macLineEnds_ = !lfFollows;
        }
        if (lfFollows) {
            pos_ += 2;
            return true;
        }
        ++pos_;
        if (macLineEnds_) return true;
        line += '\r';   // a lone CR inside a line stays
    }
}

void CStdioFile::WriteString(std::string_view text) {
    if (!fp_ || !writing_) throw CFileException::FromErrno(FileOperation::Write, path_, EBADF);
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        size_t stop = nl == std::string_view::npos ? text.size() : nl;
        bool ok = std::fwrite(text.data() + start, 1, stop - start, fp_) == stop - start;
        if (ok && nl != std::string_view::npos) ok = std::fwrite("\r\n", 1, 2, fp_) == 2;
        if (!ok) {
            writeError_ = errno ? errno : EIO;
            throw CFileException::FromErrno(FileOperation::Write, path_, writeError_);
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
}

void CStdioFile::Close() {
    if (!fp_) return;
    std::FILE* fp = fp_;
    fp_ = nullptr;
    if (!writing_) {
        std::fclose(fp);
        return;
    }
    errno = 0;
    bool ok = std::fflush(fp) == 0 && writeError_ == 0;
    int err = writeError_ ? writeError_ : errno;
    if (std::fclose(fp) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) throw CFileException::FromErrno(FileOperation::Write, path_, err ? err : EIO);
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
    if (g_tempFirstNumber != 0) start = (g_tempFirstNumber - 1) % 0xFFFFu;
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
