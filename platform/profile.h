#pragma once
// The profile: an initialisation file with Windows INI semantics.
// Sections and entry names are case-insensitive; a value read is trimmed of
// surrounding blanks and one pair of enclosing quotes and is at most 4095
// characters; every write re-reads the file, changes one entry and replaces
// the file atomically (temp file in the same folder, flush, rename).
#include "platform/cstring.h"

// Where the profile lives: $VELTRANE_CONFIG_DIR if set, else $XDG_CONFIG_HOME,
// else ~/.config; the file is named after the window program, "veltrane.INI".
CString DefaultProfilePath();
// Points the profile at another file (tests, the batch converter's --profile).
// An empty path goes back to the default.
void SetProfilePath(const CString& path);
CString GetProfilePath();

CString GetProfileString(const CString& section, const CString& entry, const CString& defaultValue);
// Returns false when the profile could not be written; callers may ignore it.
bool WriteProfileString(const CString& section, const CString& entry, const CString& value);

// The program's own section.
inline constexpr const char* kProfileSection = "Pelorin";
