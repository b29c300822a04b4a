/*
 * Converts between the program's UTF-8 texts and Windows' UTF-16, between Windows error codes and
 * errno, and between handles and C descriptors. Both text conversions call Windows twice, first to
 * measure and then to fill a string of that size. The error mapping lets callers report and test
 * failures by errno alone.
 */
#include "platform/win32/wide.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

std::wstring Wide(const CString& utf8) {
    if (utf8.empty()) return std::wstring();
    // The length is passed explicitly, so n counts no terminator: the two bytes of "é" give 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        // Not UTF-8 (a Windows-1252 name typed elsewhere): byte for byte.
        std::wstring out;
        for (unsigned char c : utf8) out += static_cast<wchar_t>(c);
        return out;
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

CString Utf8(const wchar_t* text, size_t length) {
    if (length == 0) return CString();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    CString out;
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

// Several Windows codes share one errno, and an unlisted code becomes EIO. ERROR_NOT_SAME_DEVICE
// must stay EXDEV, because file replacement tests for it to switch from renaming to copying.
int ErrnoOf(unsigned long windowsError) {
    switch (windowsError) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_OPERATION_ABORTED: return EINTR;
    default: return EIO;
    }
}

// Call it directly after the failed Windows call, before another one can overwrite the last error.
int ErrnoFromLastError() {
    errno = ErrnoOf(GetLastError());
    return errno;
}

// Takes over the handle in either case: on success closing the descriptor closes it, on failure it
// is closed here. The caller must not close it again.
int DescriptorOf(void* handle) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

// The descriptor still owns the handle returned, so it must not be closed separately.
void* HandleOf(int fd) {
    const intptr_t h = _get_osfhandle(fd);
    return h == -1 ? nullptr : reinterpret_cast<void*>(h);
}
