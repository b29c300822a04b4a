/*
 * Routes finished output by the kind of its target: files are replaced through PutInPlace, streams
 * are written through IntoStream, and the rest is refused. The caller resolves the target first,
 * or ReplaceWithContent does so itself. Low-level steps return errno values, which become
 * exceptions that name the output as the user knows it. The staged input's copying and clean-up
 * also live here, with copy_ marking a temporary file still to be removed.
 */
#include "platform/safe_file.h"

#include <cerrno>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/os.h"
#include "platform/program_identity.h"
#include "platform/safe_file_system.h"

namespace {

// NAME.new, NAME.new.1, ... NAME.new.999 at the most.
constexpr int kMaxAside = 1000;

// An Other target with error 0 has no system reason to report, so it gets a cause of its own.
[[noreturn]] void Refuse(const OutputTarget& target) {
    if (target.kind == OutputTarget::Kind::Directory) FailWrite(target.shownPath, EISDIR);
    if (target.error != 0) FailWrite(target.shownPath, target.error);
    throw CFileException(FileOperation::Write, target.shownPath, "it is neither a file nor a device", ENXIO);
}

bool IsFileKind(const OutputTarget& target) {
    return target.kind == OutputTarget::Kind::Missing || target.kind == OutputTarget::Kind::Regular;
}

}  // namespace

void FailWrite(const CString& name, int err) { throw CFileException::FromErrno(FileOperation::Write, name, err); }

int PlaceFinishedFile(const CString& from, const CString& to, bool noReplace, CString& placedAt) {
    placedAt = to;
    if (!noReplace) return RenameReplacing(from, to);
    // Starts as EEXIST to enter the loop, which goes on only while names are taken: n = 0 tries
    // NAME, 1 NAME.new, 2 NAME.new.1. Another error, such as EXDEV, returns at once, and placedAt
    // tells the caller which name was used.
    int err = EEXIST;
    for (int n = 0; n <= kMaxAside && err == EEXIST; ++n) {
        placedAt = to;
        if (n > 0) placedAt += ".new";
        if (n > 1) placedAt += "." + std::to_string(n - 1);
        err = RenameNoReplace(from, placedAt);
    }
    return err;
}

OutputTarget ResolveOutputTarget(const CString& path) {
    if (path != "-") return ResolvePathTarget(path);
    OutputTarget target;
    target.kind = OutputTarget::Kind::Stream;
    target.path = path;
    // A preset fd makes IntoStream write to it without opening the path.
    target.fd = kStandardOutput;
    target.shownPath = "standard output";
    return target;
}

void ReplaceWithFile(const CString& from, const OutputTarget& target, const ReplaceOptions& options) {
    if (IsFileKind(target)) return PutInPlace(from, target, options.mustNotExist, NewFileMode());
    if (target.kind != OutputTarget::Kind::Stream) Refuse(target);
    {
        CFd in(OpenFileDescriptor(from, false, false));
        if (in.Get() < 0) FailWrite(target.shownPath, errno);
        IntoStream(target, [&](int out) { return CopyData(in.Get(), out); });
    }
    // Reached only after the whole copy succeeded, since IntoStream throws on failure; `from` then
    // stays for the caller.
    RemoveFileQuietly(from);
}

void ReplaceWithContent(const CString& path, std::string_view content, unsigned newFileMode) {
    const OutputTarget target = ResolveOutputTarget(path);
    auto write = [&](int out) { return WriteAll(out, content.data(), content.size()) ? 0 : errno; };
    if (!IsFileKind(target)) {
        if (target.kind != OutputTarget::Kind::Stream) Refuse(target);
        return IntoStream(target, write);
    }
    CFileBeside temp(target.path);
    if (temp.Fd() < 0) FailWrite(path, temp.Error());
    int err = write(temp.Fd());
    // Closed before the file is put in place, so a late write error still stops the replacement.
    // The first error wins.
    if (const int closeErr = temp.Close(); err == 0) err = closeErr;
    if (err != 0) FailWrite(path, err);
    PutInPlace(temp.Path(), target, false, newFileMode);
    // Skipped when PutInPlace throws, so the temporary file is not marked as placed.
    temp.Placed();
}

// ---- CStagedInput ----------------------------------------------------------

CStagedInput::~CStagedInput() { RemoveCopy(); }

void CStagedInput::RemoveCopy() {
    if (!copy_.IsEmpty()) RemoveFileQuietly(copy_);
    // Cleared so that a repeated call, as from the destructor after Open, removes nothing twice.
    copy_.clear();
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
    // Saved first, because RemoveCopy clears copy_ and the message still needs the name.
    const CString failed = copy_;
    RemoveCopy();
    if (readFailed) throw CFileException::FromErrno(FileOperation::Read, shown, err);
    throw CFileException::FromErrno(FileOperation::Write, failed, err);
}
