#include "platform/files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_io.h"
#include "platform/os.h"

namespace {

// Reads of a quarter and writes of a whole megabyte: a large file costs few
// system calls, and the buffers are small beside any line worth the name.
constexpr size_t kReadBufferSize = 256 * 1024;
constexpr size_t kWriteBufferSize = 1024 * 1024;
constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

bool g_forceCrossDevice = false;
long long g_writeBudget = -1;   // FailWritesAfterForTesting
unsigned g_tempFirstNumber = 0;

CString ErrnoText(int err) { return CString(std::strerror(err)); }

}  // namespace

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

// ---- file_io.h: the parts that ask nothing of the system -----------------

bool WriteAll(int fd, const char* data, size_t size) {
    bool outOfBudget = false;
    if (g_writeBudget >= 0 && static_cast<unsigned long long>(g_writeBudget) < size) {
        size = static_cast<size_t>(g_writeBudget);
        outOfBudget = true;
    }
    if (g_writeBudget >= 0) g_writeBudget -= static_cast<long long>(size);
    while (size > 0) {
        const long n = WriteSome(fd, data, size);
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    if (outOfBudget) errno = ENOSPC;
    return !outOfBudget;
}

void FailWritesAfterForTesting(long long bytes) { g_writeBudget = bytes; }

int ReadFileStart(const CString& path, size_t most, std::string& bytes, bool* more) {
    bytes.clear();
    if (more != nullptr) *more = false;
    CFd fd(OpenFileDescriptor(path, false, false));
    if (fd.Get() < 0) return errno;
    char buffer[64 * 1024];
    for (;;) {
        // One byte past the limit tells whether there is more.
        const size_t want = std::min(sizeof buffer, most + 1 - bytes.size());
        const long n = ReadSome(fd.Get(), buffer, want);
        if (n < 0) return errno;
        if (n == 0) return 0;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > most) {
            bytes.resize(most);
            if (more != nullptr) *more = true;
            return 0;
        }
    }
}

int CFileBeside::Finish(const FileAttributes& attributes) {
    const int err = FinishFile(fd_.Get(), attributes);
    const int closeErr = fd_.Close();
    return err != 0 ? err : closeErr;
}

int CopyIntoPlace(int in, const CString& target, const FileAttributes& attributes,
                  const std::function<int(const CString& copy)>& place) {
    CFileBeside copy(target);
    if (copy.Fd() < 0) return copy.Error();
    int err = CopyData(in, copy.Fd());
    if (err == 0) err = copy.Finish(attributes);
    if (err == 0) err = place(copy.Path());
    if (err == 0) copy.Placed();
    return err;
}

// ---- test hooks ------------------------------------------------------------

void ForceCrossDeviceRenameForTesting(bool force) { g_forceCrossDevice = force; }
bool CrossDeviceRenameForced() { return g_forceCrossDevice; }
void SetTempFileFirstNumberForTesting(unsigned first) { g_tempFirstNumber = first & 0xFFFFu; }
unsigned TempFileFirstNumber() { return g_tempFirstNumber; }

// ---- CStdioFile ----------------------------------------------------------

CStdioFile::~CStdioFile() { CloseQuietly(); }

void CStdioFile::CloseQuietly() {
    // As fclose would: what is still buffered goes out, an error goes unheard.
    if (fd_ >= 0 && writing_ && writeError_ == 0) {
        try {
            Flush();
        } catch (const CFileException&) {
        }
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    len_ = pos_ = 0;
}

bool CStdioFile::Open(const CString& path, unsigned flags, CFileException* error) {
    CloseQuietly();
    auto fail = [&](int err) {
        if (error) *error = CFileException::FromErrno(FileOperation::Open, path, err);
        return false;
    };
    bool write = (flags & modeWrite) != 0;
    const int fd = OpenFileDescriptor(path, write, write && (flags & modeCreate));
    if (fd < 0) return fail(errno);
    fd_ = fd;
    path_ = path;
    writing_ = write;
    started_ = false;
    lineEndsKnown_ = false;
    macLineEnds_ = false;
    atEnd_ = false;
    writeError_ = 0;
    pos_ = len_ = 0;
    buf_.resize(write ? kWriteBufferSize : kReadBufferSize);
    return true;
}

bool CStdioFile::ReadMore() {
    if (atEnd_) return false;
    const size_t avail = len_ - pos_;
    if (buf_.size() > kReadBufferSize && avail <= kReadBufferSize / 2) {
        // A long line has gone: the buffer goes back to its usual size.
        std::vector<char> usual(kReadBufferSize);
        std::memcpy(usual.data(), buf_.data() + pos_, avail);
        buf_.swap(usual);
    } else if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, avail);
    } else if (avail == buf_.size()) {
        // A line longer than the buffer is kept whole in a larger one.
        buf_.resize(buf_.size() * 2);
    }
    pos_ = 0;
    len_ = avail;
    for (;;) {
        const ssize_t got = ::read(fd_, buf_.data() + len_, buf_.size() - len_);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw CFileException::FromErrno(FileOperation::Read, path_, errno ? errno : EIO);
        }
        if (got == 0) {
            atEnd_ = true;
            return false;
        }
        len_ += static_cast<size_t>(got);
        return true;
    }
}

void CStdioFile::SkipByteOrderMark() {
    started_ = true;
    while (len_ - pos_ < 3 && ReadMore()) {
    }
    if (len_ - pos_ >= 3 && std::memcmp(buf_.data() + pos_, kBom, 3) == 0) pos_ += 3;
}

bool CStdioFile::RestOfFile(std::string_view& line) {
    // The last line needs no end.
    const size_t rest = len_ - pos_;
    line = std::string_view(buf_.data() + pos_, rest);
    pos_ = len_;
    return rest > 0;
}

bool CStdioFile::ReadString(CString& line) {
    std::string_view view;
    const bool got = ReadLine(view);
    line.assign(view);
    return got;
}

bool CStdioFile::ReadLine(std::string_view& line) {
    line = std::string_view();
    if (fd_ < 0 || writing_) return false;
    if (!started_) SkipByteOrderMark();
    if (!lineEndsKnown_ || macLineEnds_) return ReadLineWatchingCr(line);
    // Once the file is known to end its lines at LF, a CR matters only right
    // before one: look for the LF alone and drop a CR before it.
    size_t scanned = 0;   // bytes of this line already looked at
    for (;;) {
        const char* start = buf_.data() + pos_;
        const size_t avail = len_ - pos_;
        if (const auto* lf = static_cast<const char*>(std::memchr(start + scanned, '\n', avail - scanned))) {
            size_t n = static_cast<size_t>(lf - start);
            pos_ += n + 1;
            if (n > 0 && start[n - 1] == '\r') --n;
            line = std::string_view(start, n);
            return true;
        }
        scanned = avail;
        if (!ReadMore()) return RestOfFile(line);
    }
}

long long CStdioFile::CountLinesBeginningWith(char first) {
    long long count = 0;
    std::string_view line;
    auto countLine = [&] { count += !line.empty() && line[0] == first; };
    if (first == '\n' || first == '\r') {
        // A line end could be taken for the first byte of a line: go line by line.
        while (ReadLine(line)) countLine();
        return count;
    }
    if (!lineEndsKnown_) {
        // The first line settles how lines end.
        if (!ReadLine(line)) return 0;
        countLine();
        if (!lineEndsKnown_) return count;   // no line end: that was the only line
    }
    // A line begins after LF, and in a classic Mac file also after a lone CR;
    // after the CR of a CR LF pair comes the LF, never `first`. As `first` is
    // far rarer than line ends, it is what is looked for.
    auto isEnd = [this](char c) { return c == '\n' || (macLineEnds_ && c == '\r'); };
    bool lineStart = true;   // the next byte begins a line
    do {
        const char* data = buf_.data() + pos_;
        const char* end = buf_.data() + len_;
        if (data < end) {
            if (lineStart && *data == first) ++count;
            for (const char* p = data + 1; (p = static_cast<const char*>(std::memchr(p, first, end - p))); ++p)
                if (isEnd(p[-1])) ++count;
            lineStart = isEnd(end[-1]);
        }
        pos_ = len_;
    } while (ReadMore());
    return count;
}

bool CStdioFile::ReadLineWatchingCr(std::string_view& line) {
    size_t scanned = 0;
    for (;;) {
        const char* start = buf_.data() + pos_;
        const size_t avail = len_ - pos_;
        size_t i = scanned;
        while (i < avail && start[i] != '\n' && start[i] != '\r') ++i;
        if (i == avail || (start[i] == '\r' && i + 1 == avail && !atEnd_)) {
            // No line end yet, or a CR whose next byte decides what it is.
            scanned = i;
            if (!ReadMore() && i == avail) return RestOfFile(line);
            continue;
        }
        const bool lfFollows = start[i] == '\r' && i + 1 < avail && start[i + 1] == '\n';
        if (!lineEndsKnown_) {
            lineEndsKnown_ = true;
            macLineEnds_ = start[i] == '\r' && !lfFollows;
        }
        // Whatever the end, the line ends here: a lone CR as the first line
        // end makes the file a classic Mac one, and only such a file comes
        // here after its first line.
        pos_ += i + (lfFollows ? 2 : 1);
        line = std::string_view(start, i);
        return true;
    }
}

void CStdioFile::Put(const char* data, size_t size) {
    if (size > buf_.size() - len_) {
        Flush();
        // Too large to be worth a copy: straight to the file.
        if (size >= buf_.size()) return WriteOut(data, size);
    }
    std::memcpy(buf_.data() + len_, data, size);
    len_ += size;
}

void CStdioFile::WriteOut(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            writeError_ = errno ? errno : EIO;
            throw CFileException::FromErrno(FileOperation::Write, path_, writeError_);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void CStdioFile::Flush() {
    if (len_ == 0) return;
    // The bytes are dropped also when they could not be written: the file is
    // incomplete either way, and Close reports it.
    const size_t held = len_;
    len_ = 0;
    WriteOut(buf_.data(), held);
}

void CStdioFile::WriteString(std::string_view text) {
    if (fd_ < 0 || !writing_) throw CFileException::FromErrno(FileOperation::Write, path_, EBADF);
    if (writeError_ != 0) throw CFileException::FromErrno(FileOperation::Write, path_, writeError_);
    for (;;) {
        const auto* nl = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
        if (!nl) {
            Put(text.data(), text.size());
            return;
        }
        const size_t n = static_cast<size_t>(nl - text.data());
        Put(text.data(), n);
        Put("\r\n", 2);
        text.remove_prefix(n + 1);
    }
}

void CStdioFile::Close() {
    if (fd_ < 0) return;
    if (!writing_) {
        CloseQuietly();
        return;
    }
    int err = writeError_;
    if (err == 0) {
        try {
            Flush();
        } catch (const CFileException& e) {
            err = e.OsError();
        }
    }
    const int fd = fd_;
    fd_ = -1;
    len_ = 0;
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err != 0) throw CFileException::FromErrno(FileOperation::Write, path_, err);
}
