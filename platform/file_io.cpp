#include "platform/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace {

constexpr size_t kCopyBufferSize = 64 * 1024;

// A non-blocking descriptor that is full (or empty) is waited for.
bool WaitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, -1) >= 0 || errno == EINTR;
}

// An owner the process may not give (EPERM, or an id its user namespace
// lacks: EINVAL) leaves the file ours, as a copy made by hand would be.
int SetOwner(int fd, const FileAttributes& attributes) {
    struct stat st {};
    if (!attributes.setOwner || ::fstat(fd, &st) != 0) return 0;
    if (st.st_uid == attributes.uid && st.st_gid == attributes.gid) return 0;
    if (::fchown(fd, attributes.uid, attributes.gid) == 0) return 0;
    // Not allowed to give the file away: the group alone may still be ours to give.
    if ((errno == EPERM || errno == EINVAL) && ::fchown(fd, static_cast<uid_t>(-1), attributes.gid) == 0) return 0;
    return errno == EPERM || errno == EINVAL ? 0 : errno;
}

}  // namespace

int CFd::Close() {
    if (fd_ < 0) return 0;
    const int err = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return err == EINTR ? 0 : err;   // the descriptor is gone either way on Linux
}

CString JoinPath(const CString& folder, const CString& name) {
    if (folder.IsEmpty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

CString ReadLink(const CString& path) {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return CString();
        if (static_cast<size_t>(n) < buf.size()) return CString(buf.data(), static_cast<size_t>(n));
        if (buf.size() > (1u << 20)) return CString();
        buf.resize(buf.size() * 2);
    }
}

long WriteSome(int fd, const char* data, size_t size) {
    for (;;) {
        const ssize_t n = ::write(fd, data, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT)) continue;
        return -1;
    }
}

int CopyData(int in, int out, bool* readFailed) {
    std::vector<char> buf(kCopyBufferSize);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(in, POLLIN)) continue;
        if (readFailed) *readFailed = n < 0;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) return errno;
    }
}

void SyncFolder(const CString& folder) {
    CFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

int FinishFile(int fd, const FileAttributes& attributes) {
    // The owner first: giving a file away clears its set-id bits.
    if (const int err = SetOwner(fd, attributes); err != 0) return err;
    if (::fchmod(fd, attributes.mode & 07777) != 0 || ::fsync(fd) != 0) return errno;
    return 0;
}

CFileBeside::CFileBeside(const CString& target) {
    const CString base = target.Mid(target.ReverseFind('/') + 1).substr(0, kBesideNameLimit);
    const CString name = "." + base + "." + std::to_string(::getpid()) + ".XXXXXX.tmp";
    const CString full = JoinPath(FolderOf(target), name);
    std::vector<char> buf(full.begin(), full.end());
    buf.push_back('\0');
    fd_.Reset(::mkostemps(buf.data(), 4, O_CLOEXEC));   // O_EXCL, mode 0600
    if (fd_.Get() < 0) error_ = errno;
    else path_ = CString(buf.data());
}

CFileBeside::~CFileBeside() {
    fd_.Close();
    if (!path_.IsEmpty()) ::unlink(path_.c_str());
}

CWriteBehind::CWriteBehind(const CString& path) : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

void CWriteBehind::Push() {
    // Writeback of every dirty page, without waiting for it; a file system
    // that cannot do this says so, and the fsync does it all as before.
    if (fd_.Get() >= 0) ::sync_file_range(fd_.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

struct CPeriodicWriteBehind::Pusher {
    std::vector<std::unique_ptr<CWriteBehind>> files;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

CPeriodicWriteBehind::CPeriodicWriteBehind(const std::vector<CString>& paths, std::chrono::milliseconds period)
    : pusher_(std::make_unique<Pusher>()) {
    // Opened here, on the caller's thread: the pusher itself only asks for writeback.
    for (const CString& path : paths) pusher_->files.push_back(std::make_unique<CWriteBehind>(path));
    Pusher& p = *pusher_;
    p.thread = std::thread([&p, period] {
        std::unique_lock<std::mutex> lock(p.mutex);
        while (!p.wake.wait_for(lock, period, [&p] { return p.stop; }))
            for (const auto& file : p.files) file->Push();
    });
}

CPeriodicWriteBehind::~CPeriodicWriteBehind() {
    {
        std::lock_guard<std::mutex> lock(pusher_->mutex);
        pusher_->stop = true;
    }
    pusher_->wake.notify_one();
    pusher_->thread.join();
}

std::thread StartQuietThread(std::function<void()> work) {
    // A new thread starts with its creator's mask.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    struct Restore {
        sigset_t* mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
    } restore{&before};
    return std::thread(std::move(work));
}

int OpenForAppending(const CString& path) { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC); }
