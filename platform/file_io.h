#pragma once
// File-descriptor pieces that the platform's file code shares, so that the
// moves, the safe replacements and the staging of inputs each use one copy
// of every loop.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/cstring.h"

// Closes a descriptor when it goes.
class CFd {
public:
    CFd() = default;
    explicit CFd(int fd) : fd_(fd) {}
    ~CFd() { Close(); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;

    int Get() const { return fd_; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    // 0, or the error of close(2).
    int Close();

private:
    int fd_ = -1;
};

// folder + "/" + name, without doubling a separator.
CString JoinPath(const CString& folder, const CString& name);
// The target of a symbolic link; empty when it is none or cannot be read.
CString ReadLink(const CString& path);

// Writes all bytes, going on after short writes and interruptions, and
// waiting when the descriptor is non-blocking and full. False with errno set.
bool WriteAll(int fd, const char* data, size_t size);
// One write(2): the bytes written, or -1 with errno set. Goes on after an
// interruption and waits while a non-blocking descriptor is full.
long WriteSome(int fd, const char* data, size_t size);
// Copies what is left of `in` to `out`: 0, or the error number; *readFailed
// tells whether reading or writing failed.
int CopyData(int in, int out, bool* readFailed = nullptr);
// Reads a file's first `most` bytes (all of a shorter one) into `bytes`: 0, or
// the error number. *more tells whether the file holds more than that.
int ReadFileStart(const CString& path, size_t most, std::string& bytes, bool* more = nullptr);
// Puts a folder's entries on the disk after a rename in it. Best effort: the
// rename has already happened.
void SyncFolder(const CString& folder);

// What a finished file gets before it is renamed into place.
struct FileAttributes {
    unsigned mode = 0600;
    bool setOwner = false;   // take uid and gid where the process may set them
    unsigned uid = 0;
    unsigned gid = 0;
};
// Owner (a refusal is no error), mode, then fsync: 0 or the error number.
int FinishFile(int fd, const FileAttributes& attributes);

// Keeps .NAME.<pid>.XXXXXX.tmp within the 255 bytes a file name may have.
inline constexpr size_t kBesideNameLimit = 200;

// A new private file (mode 0600) in the folder of `target`, named after it and
// this process (".NAME.<pid>.XXXXXX.tmp"), for content that is renamed onto
// the target once it is complete. Removed when this goes, unless Placed().
class CFileBeside {
public:
    explicit CFileBeside(const CString& target);
    ~CFileBeside();
    CFileBeside(const CFileBeside&) = delete;
    CFileBeside& operator=(const CFileBeside&) = delete;

    // -1 when the file could not be made; Error() says why.
    int Fd() const { return fd_.Get(); }
    int Error() const { return error_; }
    const CString& Path() const { return path_; }
    // FinishFile, then close: 0 or the error number.
    int Finish(const FileAttributes& attributes);
    int Close() { return fd_.Close(); }
    // It now stands under another name: nothing to remove.
    void Placed() { path_.clear(); }

private:
    CFd fd_;
    CString path_;
    int error_ = 0;
};

// The copying road of every replacement (across file systems, where a rename
// cannot carry the file): the bytes of `in` go into a CFileBeside of the
// target, which gets the attributes, is put on the disk and is then given the
// target's name by `place` (a rename, or one that must not replace). 0 or the
// error; no copy is left behind. The folder is the caller's to sync.
int CopyIntoPlace(int in, const CString& target, const FileAttributes& attributes,
                  const std::function<int(const CString& copy)>& place);

// Starts the disk writes of a file's data while it is still being written,
// so that the fsync that ends it finds little left to wait for; it promises
// nothing itself. Best effort: a file that cannot be opened again is left to
// its fsync alone.
class CWriteBehind {
public:
    explicit CWriteBehind(const CString& path);
    const CString& Path() const { return path_; }
    // Starts writing what the file holds so far; does not wait for it.
    void Push();

private:
    CString path_;
    CFd fd_;   // read-only, of its own
};

// The same for a few files whose writes someone else makes (SQLite's),
// pushed every `period` on a thread of its own until this goes.
class CPeriodicWriteBehind {
public:
    CPeriodicWriteBehind(const std::vector<CString>& paths, std::chrono::milliseconds period);
    ~CPeriodicWriteBehind();
    CPeriodicWriteBehind(const CPeriodicWriteBehind&) = delete;
    CPeriodicWriteBehind& operator=(const CPeriodicWriteBehind&) = delete;

private:
    struct Pusher;
    std::unique_ptr<Pusher> pusher_;
};

// Opens an existing file to write after its end: the descriptor (which
// WriteAll and CFd take), or -1 with errno set.
int OpenForAppending(const CString& path);

// Runs `work` on a thread of its own that takes no interrupts: they keep
// going to the threads that handle them. The caller joins it.
std::thread StartQuietThread(std::function<void()> work);

// Test hook: writes through WriteAll succeed for this many more bytes, then
// fail with ENOSPC as on a full disk; -1 ends the failure.
void FailWritesAfterForTesting(long long bytes);
