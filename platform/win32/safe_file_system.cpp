#include "platform/safe_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/os.h"
#include "platform/safe_file_system.h"
#include "platform/win32/wide.h"

// The system's side of the safe replacement (Windows).

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What kind of thing an open handle is: a file on a disk, or a device or pipe.
DWORD TypeOf(const CString& path) {
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FILE_TYPE_UNKNOWN;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type;
}

// Renames, never over an existing name: 0, EEXIST, or the error. With
// replace, an existing target is replaced in one step.
int Move(const CString& from, const CString& to, bool replace) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), flags) ? 0 : ErrnoFromLastError();
}

}  // namespace

// No modes on Windows: a new file takes its folder's access list.
unsigned NewFileMode() { return 0666; }

int RenameReplacing(const CString& from, const CString& to) { return Move(from, to, true); }
int RenameNoReplace(const CString& from, const CString& to) { return Move(from, to, false); }

void PutInPlace(const CString& from, const OutputTarget& target, bool mustNotExist, unsigned) {
    const CString& name = target.shownPath;
    const DWORD old = GetFileAttributesW(Wide(target.path).c_str());
    // Refused, as Windows refuses to delete a read-only file.
    if (!mustNotExist && old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY) &&
        (old & FILE_ATTRIBUTE_READONLY))
        throw CFileException(FileOperation::Write, name, "the file is read-only", EACCES);
    CFd in(OpenFileDescriptor(from, false, false));
    if (in.Get() < 0) FailWrite(name, errno);

    CString placedAt;
    int err = EXDEV;
    if (!CrossDeviceRenameForced()) {
        // On the disk before it takes the old file's place.
        {
            CFd flush(OpenFileDescriptor(from, true, false));
            if (flush.Get() < 0) FailWrite(name, errno);
            if ((err = FinishFile(flush.Get(), {})) != 0) FailWrite(name, err);
        }
        in.Close();   // a file held open cannot be moved over another
        err = PlaceFinishedFile(from, target.path, mustNotExist, placedAt);
    }
    if (err == EXDEV) {
        // Across drives a copy beside the target is renamed, so the
        // replacement stays one step.
        if (in.Get() < 0) in.Reset(OpenFileDescriptor(from, false, false));
        if (in.Get() < 0) FailWrite(name, errno);
        err = CopyIntoPlace(in.Get(), target.path, {},
                            [&](const CString& copy) { return PlaceFinishedFile(copy, target.path, mustNotExist, placedAt); });
        if (err != 0) FailWrite(name, err);
        in.Close();
        RemoveFileQuietly(from);
    }
    if (err != 0) FailWrite(name, err);
    if (placedAt != target.path)
        throw CFileException(FileOperation::Write, name,
                             "the file appeared while converting; the result is in " + placedAt, EEXIST, placedAt);
}

// Writes into a device, pipe or standard output, which stays what it is.
void IntoStream(const OutputTarget& target, const std::function<int(int out)>& write) {
    CFd own;
    int out = target.fd;
    int oldMode = -1;
    if (out < 0) {
        own.Reset(OpenFileDescriptor(target.path, true, false));
        if (own.Get() < 0) FailWrite(target.shownPath, errno);
        out = own.Get();
    } else {
        std::fflush(stdout);   // what the program printed comes first
        oldMode = ::_setmode(out, _O_BINARY);   // the bytes as they are, no CR added
    }
    int err = write(out);
    if (oldMode != -1) ::_setmode(out, oldMode);
    if (const int closeErr = own.Close(); err == 0) err = closeErr;
    if (err != 0) FailWrite(target.shownPath, err);
}

OutputTarget ResolvePathTarget(const CString& path) {
    OutputTarget target;
    target.path = target.shownPath = path;
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            target.kind = OutputTarget::Kind::Missing;
        } else if (const DWORD type = TypeOf(path); type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            target.kind = OutputTarget::Kind::Stream;   // NUL, a named pipe
        } else {
            target.kind = OutputTarget::Kind::Other;
            target.error = ErrnoOf(error);
        }
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        target.kind = OutputTarget::Kind::Directory;
    } else {
        const DWORD type = TypeOf(path);
        target.kind = type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? OutputTarget::Kind::Stream
                                                                         : OutputTarget::Kind::Regular;
    }
    return target;
}

// ---- CStagedInput ----------------------------------------------------------

bool CStagedInput::Open(const CString& path, CString& problem) {
    RemoveCopy();
    path_ = path;
    problem.clear();
    const bool standardInput = path == "-";
    const CString shown = standardInput ? CString("standard input") : "the input file " + path;
    DWORD type = FILE_TYPE_UNKNOWN;
    if (standardInput) {
        type = GetFileType(GetStdHandle(STD_INPUT_HANDLE));
        if (type == FILE_TYPE_DISK) type = FILE_TYPE_PIPE;   // a file given as standard input is read once too
    } else {
        const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            problem = shown + " is a folder, not a file.";
            return false;
        }
        type = TypeOf(path);
        // A file, or nothing at all: the run opens it and says what is wrong.
        if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) return true;
    }
    if (type == FILE_TYPE_CHAR && standardInput && IsTerminal(kStandardInput)) {
        problem = shown + " is a terminal, not a file.";
    } else if (type == FILE_TYPE_CHAR) {
        problem = shown + " is a device, not a file.";
    }
    if (!problem.IsEmpty()) return false;

    if (standardInput) {
        const int oldMode = ::_setmode(kStandardInput, _O_BINARY);
        Copy(kStandardInput, shown);
        if (oldMode != -1) ::_setmode(kStandardInput, oldMode);
    } else {
        // A named pipe: this waits for its writer, as reading it would.
        CFd in(OpenFileDescriptor(path, false, false));
        if (in.Get() < 0) throw CFileException::FromErrno(FileOperation::Open, path, errno);
        Copy(in.Get(), path);
    }
    path_ = copy_;
    return true;
}

// Windows has one road: MoveFileExW without MOVEFILE_REPLACE_EXISTING.
void SetNoReplaceRoadForTesting(int) {}
