#pragma once
// Read-only registry: HKEY_CLASSES_ROOT read from a Wine prefix's system.reg
// ($WINEPREFIX, else ~/.wine). No Wine prefix means no key.
#include <cstdint>

#include "platform/cstring.h"

using HKEY = struct RegKey*;
using LONG = long;
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<intptr_t>(0x80000000)))
enum : long {
    ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_INVALID_HANDLE = 6, ERROR_INVALID_PARAMETER = 87,
    ERROR_MORE_DATA = 234,
};
enum : unsigned { KEY_READ = 0x20019 };
enum : unsigned { REG_SZ = 1 };

LONG RegOpenKeyExA(HKEY root, const char* subKey, unsigned options, unsigned access, HKEY* result);
// Reads a string value (nullptr or "" names the default value) into data;
// size is the buffer size in, the bytes stored (with the terminating zero) out.
// When the value does not fit, nothing is copied, *size is set to the size
// needed and the result is ERROR_MORE_DATA. Only plain string values exist
// here; expandable strings and binary values read as missing.
LONG RegQueryValueExA(HKEY key, const char* valueName, unsigned* reserved, unsigned* type,
                      unsigned char* data, unsigned* size);
LONG RegCloseKey(HKEY key);

// Maps a Windows path ("C:\\Program Files\\X") to a path here through the Wine
// prefix's drives (dosdevices); empty when it cannot be mapped. Surrounding
// double quotes, as in a command line, are dropped; "." and ".." are resolved
// within the drive.
CString MapWindowsPath(const CString& windowsPath);
