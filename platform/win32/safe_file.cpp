#include "platform/safe_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/os.h"
#include "platform/program_identity.h"
#include "platform/win32/wide.h"

namespace {

// NAME.new, NAME.new.1, ... NAME.new.999 at the most.
constexpr int kMaxAside = 1000;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void Fail(const CString& name, int err) {
    throw CFileException::FromErrno(FileOperation::Write, name, err);
}

// What kind of thing an open handle is: a file on a disk, or a device or pipe.
DWORD TypeOf(const CString& path) {
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FILE_TYPE_UNKNOWN;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type;
}

int OpenForReading(const CString& path) { return OpenFileDescriptor(path, false, false); }

// Renames, never over an existing name: 0, EEXIST, or the error. With
// replace, an existing target is replaced in one step.
int Move(const CString& from, const CString& to, bool replace) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), flags) ? 0 : ErrnoFromLastError();
}

// Renames `from` to `to`; with noReplace, when `to` exists, to the first free
// NAME.new, NAME.new.1, ... beside it. 0 or the error; placedAt is the name used.
int Place(const CString& from, const CString& to, bool noReplace, CString& placedAt) {
    placedAt = to;
    if (!noReplace) return Move(from, to, true);
    int err = EEXIST;
    for (int n = 0; n <= kMaxAside && err == EEXIST; ++n) {
        placedAt = to;
        if (n > 0) placedAt += ".new";
        if (n > 1) placedAt += "." + std::to_string(n - 1);
        err = Move(from, placedAt, false);
    }
    return err;
}

void PutInPlace(const CString& from, const OutputTarget& target, bool mustNotExist) {
    const CString& name = target.shownPath;
    const DWORD old = GetFileAttributesW(Wide(target.path).c_str());
    // Refused, as Windows refuses to delete a read-only file.
    if (!mustNotExist && old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY) &&
        (old & FILE_ATTRIBUTE_READONLY))
        throw CFileException(FileOperation::Write, name, "the file is read-only", EACCES);
    CFd in(OpenFileDescriptor(from, false, false));
    if (in.Get() < 0) Fail(name, errno);

    CString placedAt;
    int err = EXDEV;
    if (!CrossDeviceRenameForced()) {
        // On the disk before it takes the old file's place.
        {
            CFd flush(OpenFileDescriptor(from, true, false));
            if (flush.Get() < 0) Fail(name, errno);
            if ((err = FinishFile(flush.Get(), {})) != 0) Fail(name, err);
        }
        in.Close();   // a file held open cannot be moved over another
        err = Place(from, target.path, mustNotExist, placedAt);
    }
    if (err == EXDEV) {
        // Across drives a copy beside the target is renamed, so the
        // replacement stays one step.
        if (in.Get() < 0) in.Reset(OpenForReading(from));
        if (in.Get() < 0) Fail(name, errno);
        err = CopyIntoPlace(in.Get(), target.path, {},
                            [&](const CString& copy) { return Place(copy, target.path, mustNotExist, placedAt); });
        if (err != 0) Fail(name, err);
        in.Close();
        RemoveFileQuietly(from);
    }
    if (err != 0) Fail(name, err);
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
        if (own.Get() < 0) Fail(target.shownPath, errno);
        out = own.Get();
    } else {
        std::fflush(stdout);   // what the program printed comes first
        oldMode = ::_setmode(out, _O_BINARY);   // the bytes as they are, no CR added
    }
    int err = write(out);
    if (oldMode != -1) ::_setmode(out, oldMode);
    if (const int closeErr = own.Close(); err == 0) err = closeErr;
    if (err != 0) Fail(target.shownPath, err);
}

[[noreturn]] void Refuse(const OutputTarget& target) {
    if (target.kind == OutputTarget::Kind::Directory) Fail(target.shownPath, EISDIR);
    if (target.error != 0) Fail(target.shownPath, target.error);
    throw CFileException(FileOperation::Write, target.shownPath, "it is neither a file nor a device", ENXIO);
}

bool IsFileKind(const OutputTarget& target) {
    return target.kind == OutputTarget::Kind::Missing || target.kind == OutputTarget::Kind::Regular;
}

}  // namespace

OutputTarget ResolveOutputTarget(const CString& path) {
    OutputTarget target;
    target.path = target.shownPath = path;
    if (path == "-") {
        target.kind = OutputTarget::Kind::Stream;
        target.fd = kStandardOutput;
        target.shownPath = "standard output";
        return target;
    }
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

void ReplaceWithFile(const CString& from, const OutputTarget& target, const ReplaceOptions& options) {
    if (IsFileKind(target)) return PutInPlace(from, target, options.mustNotExist);
    if (target.kind != OutputTarget::Kind::Stream) Refuse(target);
    {
        CFd in(OpenForReading(from));
        if (in.Get() < 0) Fail(target.shownPath, errno);
        IntoStream(target, [&](int out) { return CopyData(in.Get(), out); });
    }
    RemoveFileQuietly(from);
}

void ReplaceWithContent(const CString& path, std::string_view content, unsigned) {
    const OutputTarget target = ResolveOutputTarget(path);
    auto write = [&](int out) { return WriteAll(out, content.data(), content.size()) ? 0 : errno; };
    if (!IsFileKind(target)) {
        if (target.kind != OutputTarget::Kind::Stream) Refuse(target);
        return IntoStream(target, write);
    }
    CFileBeside temp(target.path);
    if (temp.Fd() < 0) Fail(path, temp.Error());
    int err = write(temp.Fd());
    if (const int closeErr = temp.Close(); err == 0) err = closeErr;
    if (err != 0) Fail(path, err);
    PutInPlace(temp.Path(), target, false);
    temp.Placed();
}

// ---- CStagedInput ----------------------------------------------------------

CStagedInput::~CStagedInput() { RemoveCopy(); }

void CStagedInput::RemoveCopy() {
    if (!copy_.IsEmpty()) RemoveFileQuietly(copy_);
    copy_.clear();
}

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
        CFd in(OpenForReading(path));
        if (in.Get() < 0) throw CFileException::FromErrno(FileOperation::Open, path, errno);
        Copy(in.Get(), path);
    }
    path_ = copy_;
    return true;
}

// Reads `in` to its end into a new temporary file, once.
void CStagedInput::Copy(int in, const CString& shown) {
    const CString folder = GetTempPathA();
    copy_ = GetTempFileNameA(folder, GetProgramIdentity().temporaryPrefix);
    if (copy_.IsEmpty()) throw CFileException::FromErrno(FileOperation::Write, folder, errno ? errno : EIO);
    CFd out(OpenFileDescriptor(copy_, true, true));
    bool readFailed = false;
    int err = out.Get() < 0 ? errno : CopyData(in, out.Get(), &readFailed);
    if (const int closeErr = out.Close(); err == 0) err = closeErr;
    if (err == 0) return;
    const CString failed = copy_;
    RemoveCopy();
    if (readFailed) throw CFileException::FromErrno(FileOperation::Read, shown, err);
    throw CFileException::FromErrno(FileOperation::Write, failed, err);
}

// Windows has one road: MoveFileExW without MOVEFILE_REPLACE_EXISTING.
void SetNoReplaceRoadForTesting(int) {}
