#pragma once
// Paths and texts are UTF-8 inside the program and UTF-16 at every Windows
// call; errors are told as errno numbers, as on Linux, so the messages are
// worded alike.
#include <string>

#include "platform/cstring.h"

std::wstring Wide(const CString& utf8);
CString Utf8(const wchar_t* text, size_t length);
inline CString Utf8(const std::wstring& text) { return Utf8(text.data(), text.size()); }
// The errno number for a Windows error code.
int ErrnoOf(unsigned long windowsError);
// errno set from GetLastError(); returns it.
int ErrnoFromLastError();
// A descriptor for an open Windows file handle (binary); -1 with errno set.
int DescriptorOf(void* handle);
// The handle behind a descriptor; nullptr when there is none.
void* HandleOf(int fd);
