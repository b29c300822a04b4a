#pragma once
// The few file-system facts the rest of the platform and the engine ask of
// the system, each answered by one function here (os.cpp on Linux,
// win32/os.cpp on Windows), so that no code above asks the system itself.
// Errors are errno numbers on both systems.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cstring.h"

// Where the last path separator of a path is ('/', and on Windows also '\\'),
// or -1.
int LastPathSeparator(const CString& path);
// The separator the system writes.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }
#else
inline constexpr char kPathSeparator = '/';
inline bool IsPathSeparator(char c) { return c == '/'; }
#endif
// True for a path that does not depend on the current folder.
bool IsAbsolutePath(const CString& path);

// Opens a file for CStdioFile and the profile's read: a descriptor that read(),
// write() and close() take, or -1 with errno set. A folder is refused (EISDIR).
// create: made if missing, emptied if there.
int OpenFileDescriptor(const CString& path, bool write, bool create);

// The user's home folder; empty when it is not known.
CString HomeFolder();
// Where the user's configuration lives: $XDG_CONFIG_HOME (an absolute one),
// else ~/.config; on Windows %APPDATA%\<appFolder>.
CString UserConfigFolder(const CString& appFolder);
// Windows: when the profile does not exist yet and a file of its name lies in
// the Windows directory, where the program this one comes from kept it, it is
// copied to `profile` once; then `note` says so and the result is true.
// Elsewhere nothing to do: false.
bool AdoptProfileFromWindowsFolder(const CString& profile, CString& note);

// Removes a file; a failure goes unheard (the file was ours and temporary).
void RemoveFileQuietly(const CString& path);

// Why a new file could not be made in this folder: 0 when it can, else the
// error (ENOTDIR for something that is not a folder).
int FolderWriteProblem(const CString& folder);

// Makes the folder and the folders above it that are missing (private to the
// user where the system has modes): 0 or the error.
int MakeFolders(const CString& folder);

// True when both paths name one existing file.
bool SameFile(const CString& a, const CString& b);

// What tells, without reading them, that a file's bytes are the ones read
// before: its identity, size and change times.
struct FileStamp {
    uint64_t device = 0;
    uint64_t file = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
// Of an open descriptor, or of a regular file by name: false when it cannot
// be had (or the path is not a regular file).
bool StampOfDescriptor(int fd, FileStamp& stamp);
bool StampOfFile(const CString& path, FileStamp& stamp);
// The clock those times come from, coarse as the file system's, in ns.
int64_t FileClockNowNs();

// The size of an open regular file: 0, EISDIR for a folder, or the error.
int SizeOfDescriptor(int fd, int64_t& size);

// True when this process may write the file.
bool MayWrite(const CString& path);

// The path with every symbolic link resolved; the path itself when that fails.
CString RealPathOr(const CString& path);

// This process's id.
long ProcessId();
// True when no process of that id runs any more.
bool ProcessGone(long pid);
// A new folder named `lead` + six letters or digits, private to the user
// (mode 0700 where the system has modes); empty on failure.
CString MakeUniqueFolder(const CString& lead);
// The names in a folder, "." and ".." among them where the system lists them.
std::vector<std::string> NamesInFolder(const CString& folder);
// True for a folder (or a regular file) of this user, not reached through a link.
bool OwnedByUs(const CString& path, bool folder);
// Removes a folder with everything in it, or a file: true when it is gone.
bool RemoveTree(const CString& folder);
bool RemoveFile(const CString& path);

// The ledger's file work. True when something exists at the path.
bool PathExists(const CString& path);
// Makes the file if missing, private to the user (mode 0600): 0 or the error.
int CreatePrivateFile(const CString& path);
// Why the file cannot be read: 0 when it can, ENOENT when it is not there.
int FileReadProblem(const CString& path);
// Renames, replacing what has the new name: 0 or the error.
int RenameFile(const CString& from, const CString& to);
// A new temporary file in the folder that no name reaches (or whose name is
// gone at once), so nothing is left when the program ends: a descriptor that
// ReadAt and WriteAt take, or -1 with errno set.
int OpenUnnamedTempFile(const CString& folder);
// At an offset, as pread and pwrite: the bytes moved, 0 at the end, -1 with errno.
long ReadAt(int fd, char* data, size_t size, uint64_t offset);
long WriteAt(int fd, const char* data, size_t size, uint64_t offset);
void CloseDescriptor(int fd);
// read() that goes on after an interruption: the bytes read, 0 at the end,
// -1 with errno.
long ReadSome(int fd, char* data, size_t size);

// Holds an exclusive lock on the file (made if missing) until it goes;
// a second holder waits.
class CFileLock {
public:
    CFileLock() = default;
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    // 0 once held, else the error.
    int Lock(const CString& path);

private:
    intptr_t handle_ = -1;
};
