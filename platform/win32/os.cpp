/*
 * Gives the rest of the program its descriptors, file identities, locks, folders and process
 * checks on Windows. Paths are widened for each call, and handles are turned into C descriptors by
 * DescriptorOf and back by HandleOf. Failures come back as an errno value, -1, false or an empty
 * result, depending on the function; nothing here throws an error of its own. File identity and
 * times all pass through StampOfHandle, so stamps taken by path and by descriptor can be compared.
 */
#include "platform/os.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/win32/wide.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int64_t Ns(const FILETIME& t) {
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    return static_cast<int64_t>(v.QuadPart) * 100;
}

CString Environment(const wchar_t* name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    // A variable that is missing and one that is set but empty both end as the empty string.
    if (n == 0) return CString();
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
    // On success got leaves out the closing null and is below n. If the variable grew between the
    // calls, got is the new size needed, and the value is treated as empty.
    value.resize(got < n ? got : 0);
    return Utf8(value);
}

DWORD AttributesOf(const CString& path) { return GetFileAttributesW(Wide(path).c_str()); }

bool StampOfHandle(HANDLE h, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    FILE_BASIC_INFO basic{};
    const bool haveBasic = GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0;
    stamp.device = info.dwVolumeSerialNumber;
    // The file index together with the volume's serial number identifies the file, whatever name
    // it was opened by; neither is enough alone.
    stamp.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.modifiedNs = Ns(info.ftLastWriteTime);
    // Where the file system gives no basic information, the last write time stands in, so a change
    // of attributes alone then goes unseen.
    stamp.changedNs = haveBasic ? basic.ChangeTime.QuadPart * 100 : stamp.modifiedNs;
    return true;
}

}  // namespace

int LastPathSeparator(const CString& path) {
    const size_t at = path.find_last_of("/\\");
    // The -1 for "no separator" is relied on: callers take the name from the result + 1, which is
    // then 0 and keeps the whole path.
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool IsAbsolutePath(const CString& path) {
    if (!path.IsEmpty() && IsPathSeparator(path[0])) return true;
    // "C:\x" is absolute, but "C:x" is not: it depends on the current folder of drive C.
    return path.size() >= 3 && path[1] == ':' && IsPathSeparator(path[2]);
}

int OpenFileDescriptor(const CString& path, bool write, bool create) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Asked first because CreateFileW reports a folder as access denied, which would hide the real
    // reason from the caller.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return -1;
    }
    // Shared for deletion too: a file being read may be replaced, as on Linux.
    HANDLE h = CreateFileW(wide.c_str(), write ? GENERIC_WRITE : GENERIC_READ, kShareAll, nullptr,
                           write && create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ErrnoFromLastError();
        return -1;
    }
    return DescriptorOf(h);
}

CString HomeFolder() { return Environment(L"USERPROFILE"); }

CString UserConfigFolder(const CString& appFolder) {
    CString folder = Environment(L"APPDATA");
    // Where Windows puts it when the variable is missing.
    if (folder.IsEmpty() && !HomeFolder().IsEmpty()) folder = HomeFolder() + "\\AppData\\Roaming";
    return appFolder.IsEmpty() ? folder : folder + "\\" + appFolder;
}

bool AdoptProfileFromWindowsFolder(const CString& profile, CString& note) {
    // Anything already at the profile's path, even a folder, ends the adoption, so it happens at
    // most once for a profile that stays.
    if (AttributesOf(profile) != INVALID_FILE_ATTRIBUTES) return false;
    wchar_t windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a path.
    if (n == 0 || n >= MAX_PATH) return false;
    const CString old = Utf8(windows, n) + "\\" + profile.Mid(LastPathSeparator(profile) + 1);
    const DWORD attributes = AttributesOf(old);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Comes after the old file has been found, so that no empty folder is left behind when there
    // is nothing to adopt.
    if (MakeFolders(FolderOf(profile)) != 0) return false;
    // Never over a profile that appeared meanwhile.
    if (!CopyFileW(Wide(old).c_str(), Wide(profile).c_str(), TRUE)) return false;
    note = "the remembered names of " + old + " were copied to " + profile + ", where they are kept from now on.";
    return true;
}

void RemoveFileQuietly(const CString& path) { DeleteFileW(Wide(path).c_str()); }

int FolderWriteProblem(const CString& folder) {
    const DWORD attributes = AttributesOf(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES) return ErrnoFromLastError();
    // A folder's read-only attribute does not keep files out of it; what the
    // folder's access list allows shows when the file is made.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
}

int MakeFolders(const CString& folder) {
    if (folder.IsEmpty()) return 0;
    // Past the drive ("C:\") or the share ("\\server\share\"), which cannot be made.
    size_t first = 1;
    if (folder.size() >= 2 && folder[1] == ':') first = 3;
    else if (folder.size() >= 2 && IsPathSeparator(folder[0]) && IsPathSeparator(folder[1])) {
        // In "\\server\share\x" the separators after server and share are at 8 and 14, so the
        // first folder to make starts at 15.
        const size_t server = folder.find_first_of("/\\", 2);
        const size_t share = server == std::string::npos ? server : folder.find_first_of("/\\", server + 1);
        first = share == std::string::npos ? folder.size() : share + 1;
    }
    // Makes each level from the top down, because CreateDirectoryW makes only the last one.
    // "C:\a\b" stops at 4 for "C:\a" and at the end, 6, for "C:\a\b"; the end counts as a
    // separator.
    for (size_t i = first; i <= folder.size(); ++i) {
        if (i != folder.size() && !IsPathSeparator(folder[i])) continue;
        // A doubled or trailing separator adds no level of its own.
        if (i == 0 || IsPathSeparator(folder[i - 1])) continue;
        if (!CreateDirectoryW(Wide(folder.substr(0, i)).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return ErrnoFromLastError();
    }
    // "Already exists" is also the answer when a plain file has the name, so only this last look
    // tells whether there is a folder.
    const DWORD attributes = AttributesOf(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES) return ErrnoFromLastError();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
}

bool SameFile(const CString& a, const CString& b) {
    FileStamp sa, sb;
    auto stampOf = [](const CString& path, FileStamp& stamp) {
        // Access 0 is enough to ask for the identity, even where the content may not be read.
        // Without the backup flag a folder could not be opened at all.
        HANDLE h = CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = StampOfHandle(h, stamp);
        CloseHandle(h);
        return ok;
    };
    // Compares identity, not spelling: other case, a relative path or a hard link still counts as
    // the same file. If either path cannot be opened, the answer is false.
    return stampOf(a, sa) && stampOf(b, sb) && sa.device == sb.device && sa.file == sb.file;
}

bool StampOfDescriptor(int fd, FileStamp& stamp) {
    HANDLE h = static_cast<HANDLE>(HandleOf(fd));
    return h != nullptr && StampOfHandle(h, stamp);
}

bool StampOfFile(const CString& path, FileStamp& stamp) {
    const DWORD attributes = AttributesOf(path);
    // Folders have no stamp here, unlike in SameFile, which accepts them.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = StampOfHandle(h, stamp);
    CloseHandle(h);
    return ok;
}

int64_t FileClockNowNs() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // Goes through Ns like the stamps' times, so the two are on one scale.
    return Ns(now);
}

int SizeOfDescriptor(int fd, int64_t& size) {
    HANDLE h = static_cast<HANDLE>(HandleOf(fd));
    if (h == nullptr) return EBADF;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return ErrnoFromLastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
    // Set only on success; on an error the caller's size is untouched.
    size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return 0;
}

bool MayWrite(const CString& path) {
    const DWORD attributes = AttributesOf(path);
    // Looks at the read-only attribute alone; an access list can still refuse the write. A missing
    // file gives false.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

CString RealPathOr(const CString& path) {
    const std::wstring wide = Wide(path);
    // A path that does not exist comes back unchanged, also when it is relative.
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return path;
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    // Makes the path absolute by its text and the current folder; links in it are not resolved.
    const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return path;
    full.resize(got);
    return Utf8(full);
}

CFileLock::~CFileLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));   // the lock goes with it
}

int CFileLock::Lock(const CString& path) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ErrnoFromLastError();
    // Kept before the lock is tried, so that the destructor closes the handle also when locking
    // fails.
    handle_ = reinterpret_cast<intptr_t>(h);
    OVERLAPPED whole{};
    // Covers the whole range of a file from offset 0, so an empty lock file works too. Without the
    // flag to fail at once, the call waits until another holder lets go.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return ErrnoFromLastError();
    return 0;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool ProcessGone(long pid) {
    // No valid id: "not gone" is the careful answer, since a caller may clean up after a process
    // that has gone.
    if (pid <= 0) return false;
    // Ids come back: what carries our own id at the start was left by an
    // earlier process (under Wine the first process of a session always has
    // the same one).
    if (static_cast<DWORD>(pid) == GetCurrentProcessId()) return true;
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Any other error, such as access denied, means that the process is there but closed to us, so
    // it does not count as gone.
    if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;   // no such process
    // A process handle is signalled once the process has ended; the timeout of 0 only asks and
    // does not wait. An ended process can still be opened while someone holds a handle to it.
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

CString MakeUniqueFolder(const CString& lead) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The process id is mixed in so that two programs starting in the same tick try different
    // names.
    unsigned long long state = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 24);
    for (int attempt = 0; attempt < 100; ++attempt) {
        CString path = lead;
        for (int i = 0; i < 6; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The upper bits are used because the low bits of this kind of generator repeat after
            // a short cycle; the - 1 leaves out the closing null.
            path += kChars[(state >> 33) % (sizeof kChars - 1)];
        }
        // Making the folder is also the test for a free name, so no other program can take it in
        // between.
        if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return path;
        // Only a taken name leads to another try; any other error would come back for each name.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return CString();
    }
    return CString();
}

std::vector<std::string> NamesInFolder(const CString& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    // The list includes "." and "..", which callers must skip. A folder that cannot be read gives
    // an empty list, with no sign of the error.
    HANDLE h = FindFirstFileW(Wide(JoinPath(folder, "*")).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(Utf8(found.cFileName, wcslen(found.cFileName)));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

// Windows keeps the temporary folder per user: what is in it is the user's.
bool OwnedByUs(const CString& path, bool folder) {
    const DWORD attributes = AttributesOf(path);
    // A link is refused wherever it leads, and the kind must match: a file where a folder is
    // expected gives false.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

bool RemoveTree(const CString& folder) {
    for (const std::string& name : NamesInFolder(folder)) {
        if (name == "." || name == "..") continue;
        const CString path = JoinPath(folder, name);
        const DWORD attributes = AttributesOf(path);
        // A link to a folder is not entered, so what lies behind it outside this tree is not
        // deleted.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveTree(path);
        else RemoveFile(path);
    }
    // Failures inside are not collected: whatever is left keeps the folder from being removed, and
    // that gives false. A folder that was not there counts as removed.
    return RemoveDirectoryW(Wide(folder).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool RemoveFile(const CString& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool PathExists(const CString& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

int CreatePrivateFile(const CString& path) {
    // An existing file is kept with its content; only a missing one is made, empty.
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ErrnoFromLastError();
    CloseHandle(h);
    return 0;
}

int FileReadProblem(const CString& path) {
    // Opening is the test itself, so access lists and the sharing of other programs count. The
    // backup flag lets a folder pass as readable.
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return ErrnoFromLastError();
    CloseHandle(h);
    return 0;
}

int RenameFile(const CString& from, const CString& to) {
    // Without the permission to copy, a move to another drive fails here, whereas CFile::Rename
    // copies the file.
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : ErrnoFromLastError();
}

int OpenUnnamedTempFile(const CString& folder) {
    // Deleted by the system when its last handle goes, also when the program is killed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The attempt is added to the tick count, so the name changes even when the clock has not
        // moved on.
        const CString name = JoinPath(folder, "prints." + std::to_string(GetCurrentProcessId()) + "." +
                                                  std::to_string(GetTickCount64() + attempt));
        // Sharing only deletion keeps others from opening the file to read or write while it is in
        // use.
        HANDLE h = CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) return DescriptorOf(h);
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    ErrnoFromLastError();
    return -1;
}

long ReadAt(int fd, char* data, size_t size, uint64_t offset) {
    // The offset is split into two halves: 0x100000005 becomes 5 and 1. Unlike pread on Linux, the
    // call still moves the descriptor's own position, so ReadSome afterwards goes on from there.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // At most 1 GiB at a time, which fits both DWORD and the 32-bit long of Windows; a caller that
    // wants more must loop.
    if (ReadFile(static_cast<HANDLE>(HandleOf(fd)), data, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &got, &at))
        return static_cast<long>(got);
    // Reading at or past the end is not an error but gives 0 bytes, as read does.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    ErrnoFromLastError();
    return -1;
}

long WriteAt(int fd, const char* data, size_t size, uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    // May write less than asked, at the latest above 1 GiB, so the caller must go on from the
    // count returned.
    if (WriteFile(static_cast<HANDLE>(HandleOf(fd)), data, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &put, &at))
        return static_cast<long>(put);
    ErrnoFromLastError();
    return -1;
}

void CloseDescriptor(int fd) { ::_close(fd); }

long ReadSome(int fd, char* data, size_t size) {
    // _read refuses sizes above INT_MAX, so a larger request is cut and gives a short read.
    return ::_read(fd, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}
