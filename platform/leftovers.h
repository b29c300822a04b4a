#pragma once
// What a killed run leaves behind, and how the next start removes it. Every
// temporary name of ours carries the process id, so a start can tell the
// leftovers of a process that is gone from the files of one still running.
#include "platform/cstring.h"

// A new private folder TEMP/PREFIX-<pid>-XXXXXX (mode 0700) in GetTempPathA();
// empty on failure.
CString MakePrivateTempFolder(const CString& prefix);

// Removes, with everything in them, the folders PREFIX-<pid>-XXXXXX in
// GetTempPathA() whose process is gone, and beside `file` (the profile) its
// temporary files .NAME.<pid>.XXXXXX.tmp whose process is gone. Only what
// belongs to this user; nothing of a live process. Returns how many it removed.
int RemoveLeftovers(const CString& folderPrefix, const CString& file);
