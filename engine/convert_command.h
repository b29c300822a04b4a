#pragma once
// The Convert command: from the four inputs to the replaced output file.
// Shared by the main window and the batch converter so both behave alike.
#include <functional>
#include <utility>

#include "engine/card_input.h"
#include "engine/qif_converter.h"
#include "platform/cstring.h"

class CQuickBooksLists;
class CAssociationList;
class IRecordWatcher;

struct ConvertRequest {
    ConvertRequest() = default;
    ConvertRequest(CString exportPath, CString inputPath, CString outputPath, CString account,
                   CInputSettings settings = {})
        : exportFile(std::move(exportPath)),
          inputFile(std::move(inputPath)),
          outputFile(std::move(outputPath)),
          creditCardAccount(std::move(account)),
          input(std::move(settings)) {}

    CString exportFile;
    CString inputFile;
    CString outputFile;
    CString creditCardAccount;
    // How an OFX or CSV input is read, as far as the caller settled it.
    CInputSettings input;
};

enum class ConvertStatus {
    ListsNotLoaded,      // message 57686 shown
    NoInputPath,         // 57679
    NoOutputPath,        // 57680
    RejectedByCaller,    // the caller's own check failed (it showed its message)
    InputStopped,        // a question about an OFX or CSV input was declined or left open
    InputRefused,        // the input cannot be converted (message shown); nothing written
    PathRefused,         // the input or output path names no file the run can use (message shown)
    OverwriteDeclined,   // No to 57678; the output file is untouched
    RunFailed,           // the run returned false (cancel, invalid input, ...)
    FileError,           // a file error was reported; the old output is whole
    OutOfMemory,         // memory ran out (message shown); nothing may be saved
    Succeeded,           // the output file holds the new conversion
};

struct ConvertResult {
    ConvertStatus status = ConvertStatus::RunFailed;
    int readCount = 0;
    int writtenCount = 0;
    int problemCount = 0;        // written transactions reported for a check
    bool noCreditCard = false;   // the input held no credit-card transaction
    InputFormat format = InputFormat::Qif;
    int pendingLeftOut = 0;      // CSV rows not yet posted
    int badRowsLeftOut = 0;      // CSV rows that did not parse, left out by leave
};

struct ConvertHooks {
    // Runs after the path checks, before the overwrite question; may change the
    // credit-card account. Returning false ends the command (RejectedByCaller).
    std::function<bool(CString& creditCardAccount)> afterChecks;
    // Runs after a successful run, just before the output is replaced.
    std::function<void()> beforeReplacement;
    // Runs once the new output is in place, before the success message (the
    // window records its histories here).
    std::function<void()> afterReplacement;
    // Each written transaction that needs a check, as the run meets it. When
    // set, the caller reports them; otherwise one box after the final report
    // gives their count and the first.
    std::function<void(const CQifConverter::RecordProblem&)> recordProblem;
    // Called after each record the run has dealt with (read and total counts).
    std::function<void(int readCount, int totalCount)> progress;
    // Asked just before the run starts, with the card it converts for: who
    // watches its records (the duplicate guard), or null.
    std::function<IRecordWatcher*(const CString& creditCardAccount)> recordWatcher;
    // Who answers what an OFX or CSV input leaves open (the window's dialogs,
    // the batch converter's options); null: nothing can be asked.
    IInputQuestions* inputQuestions = nullptr;
};

ConvertResult RunConvertCommand(const ConvertRequest& request, CQuickBooksLists& lists,
                                CAssociationList& autoAccount, CAssociationList& autoPayee,
                                CAssociationList& autoAssociation, const ConvertHooks& hooks = {});

// Test hook: the replacement takes the road it takes when the temporary
// folder lies on another file system than the output (copy beside the
// output, then rename).
void ForceCopyReplacementForTesting(bool force);
