#pragma once
// Who the program is. The platform knows nothing of it until the program
// hands it over at start, before the profile or the help file is looked for.
#include "platform/cstring.h"

struct ProgramIdentity {
    CString profileFile;             // the profile's file name, e.g. "NAME.INI"
    CString profileFolderVariable;   // the environment variable that names the profile's folder instead
    CString profileSection;          // the program's own section of the profile
    CString dataFolder;              // the installed data (the help file), relative to the executable's folder
    CString temporaryPrefix;         // of its temporary files (GetTempFileNameA)
    CString userFolder;              // Windows: its folder in the user's %APPDATA%, which holds the profile
};

void SetProgramIdentity(const ProgramIdentity& identity);
const ProgramIdentity& GetProgramIdentity();
// The program's own section of the profile.
inline const CString& ProgramSection() { return GetProgramIdentity().profileSection; }
