#pragma once
// A string table looked up by number. The program installs its table at start;
// a number that is not in it loads as the empty string.
#include <map>

#include "platform/format.h"

using StringTable = std::map<unsigned, CString>;

void InstallStringTable(const StringTable* table);
CString LoadStringResource(unsigned id);
// Loads the string and formats it with numbered inserts.
CString FormatStringResource(unsigned id, std::initializer_list<FormatArg> args);
