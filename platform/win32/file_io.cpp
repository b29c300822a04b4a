#include "platform/file_io.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/os.h"
#include "platform/win32/wide.h"

namespace {

constexpr size_t kCopyBufferSize = 64 * 1024;
constexpr unsigned kChunk = 1u << 30;   // what one _read or _write takes at most

CString SixNameChars() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long state = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
    CString out;
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        out += kChars[(state >> 33) % (sizeof kChars - 1)];
    }
    return out;
}

}  // namespace

int CFd::Close() {
    if (fd_ < 0) return 0;
    const int err = ::_close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return err;
}

CString JoinPath(const CString& folder, const CString& name) {
    if (folder.IsEmpty()) return name;
    return IsPathSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

// Symbolic links are a rarity on Windows and the replacement does not follow
// them by name: none is read.
CString ReadLink(const CString&) { return CString(); }

long WriteSome(int fd, const char* data, size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(std::min<size_t>(size, kChunk)));
}

int CopyData(int in, int out, bool* readFailed) {
    std::vector<char> buf(kCopyBufferSize);
    for (;;) {
        const int n = ::_read(in, buf.data(), static_cast<unsigned>(buf.size()));
        if (readFailed) *readFailed = n < 0;
        // A pipe whose writer has gone has ended.
        if (n < 0 && GetLastError() == ERROR_BROKEN_PIPE) return 0;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) return errno;
    }
}

// A folder cannot be flushed on Windows; MOVEFILE_WRITE_THROUGH has put the
// rename on the disk before it returned.
void SyncFolder(const CString&) {}

int FinishFile(int fd, const FileAttributes&) {
    // No modes or owners to carry: a new file takes the folder's access list.
    HANDLE h = static_cast<HANDLE>(HandleOf(fd));
    if (h == nullptr) return EBADF;
    return FlushFileBuffers(h) ? 0 : ErrnoFromLastError();
}

CFileBeside::CFileBeside(const CString& target) {
    const CString base = target.Mid(LastPathSeparator(target) + 1).substr(0, kBesideNameLimit);
    const CString lead = JoinPath(FolderOf(target), "." + base + "." + std::to_string(GetCurrentProcessId()) + ".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const CString name = lead + SixNameChars() + ".tmp";
        HANDLE h = CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            error_ = ErrnoFromLastError();
            return;
        }
        fd_.Reset(DescriptorOf(h));
        if (fd_.Get() < 0) error_ = errno;
        else path_ = name;
        return;
    }
    error_ = EEXIST;
}

CFileBeside::~CFileBeside() {
    fd_.Close();
    if (!path_.IsEmpty()) DeleteFileW(Wide(path_).c_str());
}


// Windows starts its own writeback of a file's pages; FlushFileBuffers at the
// end waits for them, so there is nothing to start early.
CWriteBehind::CWriteBehind(const CString& path) : path_(path) {}

void CWriteBehind::Push() {}

struct CPeriodicWriteBehind::Pusher {};

CPeriodicWriteBehind::CPeriodicWriteBehind(const std::vector<CString>&, std::chrono::milliseconds)
    : pusher_(std::make_unique<Pusher>()) {}

CPeriodicWriteBehind::~CPeriodicWriteBehind() = default;

int OpenForAppending(const CString& path) {
    const int fd = OpenFileDescriptor(path, true, false);
    if (fd >= 0 && _lseeki64(fd, 0, SEEK_END) < 0) {
        const int err = errno;
        _close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

std::thread StartQuietThread(std::function<void()> work) { return std::thread(std::move(work)); }
