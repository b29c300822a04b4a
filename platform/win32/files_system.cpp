/*
 * Carries out the path, status, rename and temporary-file operations through the wide Windows
 * calls. Paths come in as CString, are widened for each call, and come back as UTF-8. The CFile
 * operations that change something throw a CFileException built from the system's last error,
 * while the queries answer false or an empty string. Nothing is kept between calls.
 */
#include "platform/files.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/os.h"
#include "platform/win32/wide.h"

// The file operations of files.h that ask the system (Windows).

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILETIME counts steps of 100 ns in two 32-bit halves; after the shift of the epoch, the division
// gives whole seconds and drops the fraction.
std::time_t UnixTime(const FILETIME& t) {
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    return static_cast<std::time_t>((v.QuadPart - 116444736000000000ULL) / 10000000ULL);
}

}  // namespace

CString FolderOf(const CString& path) {
    const int slash = LastPathSeparator(path);
    // Without a separator, "C:name" lies in the current folder of that drive, so "C:" is returned;
    // a plain "name" lies in ".".
    if (slash < 0) return path.size() >= 2 && path[1] == ':' ? path.Left(2) : CString(".");
    // The root of a drive, or of the current one, keeps its separator.
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.Left(slash + 1);
    // "C:\a\b" gives "C:\a", while "C:\a" was answered above with "C:\", since "C:" alone would
    // mean the drive's current folder.
    return path.Left(slash);
}

// ---- CFile ---------------------------------------------------------------

bool CFile::GetStatus(const CString& path, CFileStatus& status) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // On failure status is left as the caller passed it.
    if (path.IsEmpty() || !GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return false;
    status.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // The high half is widened before the shift; a 32-bit value cannot be shifted by 32.
    status.size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    status.mtime = UnixTime(data.ftLastWriteTime);
    return true;
}

void CFile::Remove(const CString& path) {
    if (!DeleteFileW(Wide(path).c_str()))
        throw CFileException::FromErrno(FileOperation::Remove, path, ErrnoFromLastError());
}

void CFile::Rename(const CString& from, const CString& to) {
    const std::wstring wideFrom = Wide(from);
    const std::wstring wideTo = Wide(to);
    if (CrossDeviceRenameForced()) {
        // The road of a move between drives: a copy, then the old name goes.
        if (!CopyFileW(wideFrom.c_str(), wideTo.c_str(), FALSE))
            throw CFileException::FromErrno(FileOperation::Rename, from, ErrnoFromLastError(), to);
        // Reached only after a complete copy. If the deletion fails, both names exist, and the
        // error is reported as a failed removal of the old one.
        if (!DeleteFileW(wideFrom.c_str()))
            throw CFileException::FromErrno(FileOperation::Remove, from, ErrnoFromLastError());
        return;
    }
    // As rename(2): an existing target is replaced; between drives, copied.
    if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        throw CFileException::FromErrno(FileOperation::Rename, from, ErrnoFromLastError(), to);
}

bool CFile::CanOpenForReading(const CString& path) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (path.IsEmpty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;   // a device or pipe would wait
    CloseHandle(h);
    return disk;
}

// ---- folders and temporary files ------------------------------------------

CString GetCurrentDirectoryA() {
    // With no buffer the call returns the length including the closing null; the second call
    // returns it without.
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return CString();
    std::wstring buf(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, buf.data());
    // The current folder may have changed to a longer one between the two calls; then got is the
    // size needed and the buffer holds no usable path.
    if (got == 0 || got >= n) return CString();
    buf.resize(got);
    return Utf8(buf);
}

bool SetCurrentDirectoryA(const CString& path) { return !path.IsEmpty() && SetCurrentDirectoryW(Wide(path).c_str()); }

CString GetModuleFileNameA() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (got == 0) return CString();
        // A path that does not fit is cut and fills the buffer, so only a result shorter than the
        // buffer is whole. The size doubles from 260 up to 33280, and then the search gives up.
        if (got < buf.size()) {
            buf.resize(got);
            return Utf8(buf);
        }
        if (buf.size() > 32768) return CString();
        buf.resize(buf.size() * 2);
    }
}

CString GetTempPathA() {
    wchar_t buf[MAX_PATH + 2] = {};
    const DWORD got = GetTempPathW(MAX_PATH + 1, buf);
    if (got == 0 || got > MAX_PATH + 1) return CString(".\\");
    CString path = Utf8(buf, got);
    // Callers may append a file name directly, since the result ends in a separator on both ways
    // out.
    if (!IsPathSeparator(path.back())) path += '\\';
    return path;
}

CString GetTempFileNameA(const CString& folder, const CString& prefix, unsigned unique) {
    const std::wstring wideFolder = Wide(folder);
    const std::wstring widePrefix = Wide(prefix);
    wchar_t name[MAX_PATH] = {};
    if (unique != 0 || TempFileFirstNumber() == 0) {
        // The system's own: with 0 it picks the number and makes the empty file.
        if (GetTempFileNameW(wideFolder.c_str(), widePrefix.c_str(), unique & 0xFFFFu, name) == 0) {
            ErrnoFromLastError();
            return CString();
        }
        return Utf8(name, wcslen(name));
    }
    // A test chose the first number: the names from it on, as the system
    // would try them, each made only if it is new.
    for (unsigned tried = 0; tried < 0xFFFFu; ++tried) {
        // Counts from the first number up to 0xFFFF and goes on at 1: with 0xFFFF as the first,
        // the next is 0xFFFE + 1 = 0xFFFF taken modulo 0xFFFF, plus 1, so 1. It never yields 0,
        // which would make the system choose.
        const unsigned number = (TempFileFirstNumber() - 1 + tried) % 0xFFFFu + 1;
        if (GetTempFileNameW(wideFolder.c_str(), widePrefix.c_str(), number, name) == 0) break;
        // CREATE_NEW tests and makes the file in one step, so two programs cannot both get the
        // same name.
        HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return Utf8(name, wcslen(name));
        }
        // Only a taken name is worth another try; a missing or closed folder would fail for each
        // number.
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    ErrnoFromLastError();
    return CString();
}
