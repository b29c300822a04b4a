#pragma once
// Entries of the program's own section of the profile (settings.cpp).
#include "platform/cstring.h"

// The stored value, or the default when the entry is absent.
CString ReadSetting(const char* entry, const CString& defaultValue = CString());
// Stores the value at once, in one locked save; a failure is shown.
void WriteSetting(const char* entry, const CString& value);
