#pragma once
// The Windows registry calls, apart from registry.h, whose names of the
// class library's kind would collide with <windows.h>.
#include "platform/cstring.h"

// An open key below HKEY_CLASSES_ROOT, or nullptr with the Windows error.
void* OpenClassesRootKey(const CString& subKey, long& error);
// A string value (REG_SZ) of the key; "" names the default value. 0, or the
// Windows error (a value of another type: ERROR_FILE_NOT_FOUND).
long QueryStringValue(void* key, const CString& name, CString& value);
void CloseKey(void* key);
