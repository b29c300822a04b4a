#pragma once
// The batch converter as a whole: from the command line to the exit status.
#include <string>
#include <vector>

#include "engine/convert_command.h"
#include "platform/cstring.h"

class CQuickBooksLists;

enum : int { kExitConverted = 0, kExitFailed = 1, kExitUsage = 2 };

// 0 converted (also with ignored records), 1 the run failed or the output was
// kept, 2 a usage error or inputs that failed their checks.
int ExitCodeFor(ConvertStatus status);

// Finds the credit-card account the user named (comparison form, type CCARD,
// first in file order). On success stored holds the name as the export file
// spells it; otherwise problem says why and lists the credit-card accounts.
bool FindCreditCardAccount(const CQuickBooksLists& lists, const CString& wanted, CString& stored,
                           std::string& problem);

// True when both paths name one existing file (hard links and symlinks too).
bool IsSameFile(const CString& a, const CString& b);

int RunBatchConverter(const std::vector<std::string>& args);

// One note on standard error: "veltrane-convert: " and the text.
void BatchNote(const std::string& text);
