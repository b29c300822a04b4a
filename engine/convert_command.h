#pragma once
// The Convert command: from the four inputs to the replaced output file.
// Shared by the main window and the batch converter so both behave alike.
#include <functional>

#include "platform/cstring.h"

class CQuickBooksLists;
class CAssociationList;

struct ConvertRequest {
    CString exportFile;
    CString inputFile;
    CString outputFile;
    CString creditCardAccount;
};

enum class ConvertStatus {
    ListsNotLoaded,      // message 57686 shown
    NoInputPath,         // 57679
    NoOutputPath,        // 57680
    RejectedByCaller,    // the caller's own check failed (it showed its message)
    OverwriteDeclined,   // No to 57678; the output file is untouched
    RunFailed,           // the run returned false (cancel, invalid input, ...)
    FileError,           // a file error was reported; the old output is whole
    Succeeded,           // the output file holds the new conversion
};

struct ConvertResult {
    ConvertStatus status = ConvertStatus::RunFailed;
    int readCount = 0;
    int writtenCount = 0;
};

struct ConvertHooks {
    // Runs after the path checks, before the overwrite question; may change the
    // credit-card account. Returning false ends the command (RejectedByCaller).
    std::function<bool(CString& creditCardAccount)> afterChecks;
    // Runs after a successful run, before the success message (the window
    // records its histories here).
    std::function<void()> beforeSuccessMessage;
    // Called after each record the run has dealt with (read and total counts).
    std::function<void(int readCount, int totalCount)> progress;
};

ConvertResult RunConvertCommand(const ConvertRequest& request, CQuickBooksLists& lists,
                                CAssociationList& autoAccount, CAssociationList& autoPayee,
                                CAssociationList& autoAssociation, const ConvertHooks& hooks = {});

// Test hook: the replacement takes the road it takes when the temporary
// folder lies on another file system than the output (copy beside the
// output, then rename).
void ForceCopyReplacementForTesting(bool force);
