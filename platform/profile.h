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

// Reads always come from the file, so a change by another program is seen.
CString GetProfileString(const CString& section, const CString& entry, const CString& defaultValue);
// Returns false when the profile could not be written; callers may ignore it.
// Names or values that cannot live on one INI line (CR, LF, "=" in the entry
// name, "]" in the section name, empty names) are refused. A value that the
// read would change (surrounding blanks, enclosing quotes) is written inside
// double quotes so that it reads back exactly.
bool WriteProfileString(const CString& section, const CString& entry, const CString& value);

// Longest value a read returns.
inline constexpr size_t kProfileValueMax = 4095;

// Test hook: when bytes >= 0, every profile write fails (as a full disk would)
// after that many bytes of the new file are written. -1 turns it off.
void FailProfileWritesAfterForTesting(long long bytes);

// The program's own section.
inline constexpr const char* kProfileSection = "Pelorin";
