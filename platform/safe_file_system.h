#pragma once
// The system's side of the safe replacement (safe_file_system.cpp on Linux,
// win32/safe_file_system.cpp on Windows); safe_file.cpp does the rest with it.
#include <functional>

#include "platform/cstring.h"
#include "platform/safe_file.h"

// Throws the write error of the file.
[[noreturn]] void FailWrite(const CString& name, int err);
// The mode of a new file: 0666 without the umask's bits.
unsigned NewFileMode();
// A rename that replaces the target; one that never does: EEXIST when it is
// there. 0 or the error.
int RenameReplacing(const CString& from, const CString& to);
int RenameNoReplace(const CString& from, const CString& to);
// Renames `from` to `to`; with noReplace, when `to` exists, to the first free
// NAME.new, NAME.new.1, ... beside it. 0 or the error; placedAt is the name used.
int PlaceFinishedFile(const CString& from, const CString& to, bool noReplace, CString& placedAt);
// A finished file in the place of a Missing or Regular target (throws).
void PutInPlace(const CString& from, const OutputTarget& target, bool mustNotExist, unsigned newMode);
// What a path other than "-" names (ResolveOutputTarget).
OutputTarget ResolvePathTarget(const CString& path);
// Writes into a device, FIFO or standard output, which stays what it is (throws).
void IntoStream(const OutputTarget& target, const std::function<int(int out)>& write);
