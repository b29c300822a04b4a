#pragma once
// Read-only registry: HKEY_CLASSES_ROOT read from a Wine prefix's system.reg
// ($WINEPREFIX, else ~/.wine). No Wine prefix means no key.
#include <cstdint>

#include "platform/cstring.h"

using HKEY = struct RegKey*;
using LONG = long;
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<intptr_t>(0x80000000)))
enum : long { ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_MORE_DATA = 234 };
enum : unsigned { KEY_READ = 0x20019 };

LONG RegOpenKeyExA(HKEY root, const char* subKey, unsigned options, unsigned access, HKEY* result);
// Reads a string value (nullptr or "" names the default value) into data;
// size is the buffer size in, the bytes stored (with the terminating zero) out.
LONG RegQueryValueExA(HKEY key, const char* valueName, unsigned* reserved, unsigned* type,
                      unsigned char* data, unsigned* size);
LONG RegCloseKey(HKEY key);

// Maps a Windows path ("C:\\Program Files\\X") to a path here through the Wine
// prefix's drives (dosdevices); empty when it cannot be mapped.
CString MapWindowsPath(const CString& windowsPath);
