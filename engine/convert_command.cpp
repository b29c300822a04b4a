#include "engine/convert_command.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "dialogs/msgbox.h"
#include "engine/iif_values.h"
#include "engine/messages.h"
#include "engine/qif_converter.h"
#include "lists/quickbooks_lists.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/os.h"
#include "platform/program_identity.h"
#include "platform/safe_file.h"
#include "resolution/association_list.h"

namespace {

constexpr unsigned kMessageHelp = HELP_TOPIC_MESSAGES;

// Removes a file when it goes out of scope, unless it was handed on. Every
// way out of the command passes here, so no temporary file outlives it.
class ScopedFile {
public:
    ScopedFile() = default;
    explicit ScopedFile(CString path) : path_(std::move(path)) {}
    ~ScopedFile() { Remove(); }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    const CString& Path() const { return path_; }
    void Reset(CString path) { Remove(); path_ = std::move(path); }
    void Remove() {
        if (!path_.empty()) RemoveFileQuietly(path_);
        path_.clear();
    }
    void Release() { path_.clear(); }

private:
    CString path_;
};

// Why a new output file could not be made in its folder (0 when it can).
int FolderProblem(const CString& folder) { return FolderWriteProblem(folder); }

void RefusePath(const CString& problem) {
    AfxMessageBoxFormat(IDS_FILE_REFUSED, STYLE_ERROR, kMessageHelp, {SentenceStart(problem)});
}

// The output must be something the run can put its result into; found
// before the run rather than after every prompt was answered.
bool CheckOutputTarget(const OutputTarget& target) {
    switch (target.kind) {
    case OutputTarget::Kind::Stream: return true;
    case OutputTarget::Kind::Directory:
        RefusePath("the output file " + target.shownPath + " is a folder, not a file.");
        return false;
    case OutputTarget::Kind::Other:
        RefusePath("the output file " + target.shownPath + " is neither a file nor a device.");
        return false;
    case OutputTarget::Kind::Missing:
    case OutputTarget::Kind::Regular: break;
    }
    const CString folder = FolderOf(target.path);
    if (const int err = FolderProblem(folder); err != 0) {
        AfxMessageBoxFormat(IDS_OUTPUT_FOLDER, STYLE_ERROR, kMessageHelp, {folder, CString(std::strerror(err))});
        return false;
    }
    return true;
}

CString JoinSectionTypes(const std::vector<CString>& types) {
    if (types.empty()) return "none";
    CString joined;
    for (const CString& type : types) {
        if (!joined.IsEmpty()) joined += ", ";
        joined += "!" + type;
    }
    return joined;
}

CString BankStatements(const std::vector<CString>& accounts) {
    CString text = accounts.size() == 1 ? "the bank statement of account " : "the bank statements of accounts ";
    for (size_t i = 0; i < accounts.size(); ++i) text += (i == 0 ? "" : ", ") + accounts[i];
    return text;
}

// What an OFX or CSV file held, when none of it was a card's transaction.
CString SectionsOf(const CInputRecords& records) {
    if (records.format == InputFormat::Ofx && !records.bankAccounts.empty()) return BankStatements(records.bankAccounts);
    return records.format == InputFormat::Ofx ? "an OFX card statement without transactions" : "CSV rows, none posted";
}

// What the file held that the output does not, joined for one report.
CString LeftOutOf(const CInputRecords& records, bool noCreditCard) {
    CString text;
    auto add = [&text](const CString& part) { text += (text.IsEmpty() ? "" : "; ") + part; };
    if (records.pendingLeftOut > 0)
        add(Counted(records.pendingLeftOut, "transaction", "transactions") + " not yet posted (Pending)");
    if (records.badRowsLeftOut > 0) add(Counted(records.badRowsLeftOut, "row that could not be read", "rows that could not be read"));
    // Named already by the report that no card transaction was found.
    if (!records.bankAccounts.empty() && !noCreditCard) add(BankStatements(records.bankAccounts));
    return text;
}

// The command up to the replacement; a CFileException from the lists, the
// run or the replacement leaves it.
ConvertStatus Command(const ConvertRequest& request, CQuickBooksLists& lists, CAssociationList& autoAccount,
                      CAssociationList& autoPayee, CAssociationList& autoAssociation, const ConvertHooks& hooks,
                      ScopedFile& runFile, ConvertResult& result) {
    CQifConverter run;

    // Every Convert reads the export file anew.
    lists.SetFileName(request.exportFile);
    lists.Load();

    if (!lists.IsLoaded()) {
        AfxMessageBox(IDS_INVALID_EXPORT, STYLE_ERROR, kMessageHelp);
        return ConvertStatus::ListsNotLoaded;
    }
    if (request.inputFile.IsEmpty()) {
        AfxMessageBox(IDS_SPECIFY_INPUT, STYLE_ERROR, kMessageHelp);
        return ConvertStatus::NoInputPath;
    }
    if (request.outputFile.IsEmpty()) {
        AfxMessageBox(IDS_SPECIFY_OUTPUT, STYLE_ERROR, kMessageHelp);
        return ConvertStatus::NoOutputPath;
    }
    CString creditCardAccount = request.creditCardAccount;
    if (hooks.afterChecks && !hooks.afterChecks(creditCardAccount)) return ConvertStatus::RejectedByCaller;

    const OutputTarget target = ResolveOutputTarget(request.outputFile);
    if (!CheckOutputTarget(target)) return ConvertStatus::PathRefused;
    // The run reads its input twice: a pipe is copied once, a device refused.
    CStagedInput input;
    CString problem;
    if (!input.Open(request.inputFile, problem)) {
        RefusePath(problem);
        return ConvertStatus::PathRefused;
    }
    // An OFX or CSV file is read whole now, and what it leaves open is
    // asked before anything else; a QIF file is read by the run.
    CInputRecords records;
    const CString shownInput = request.inputFile == "-" ? CString("on standard input") : request.inputFile;
    switch (ReadInputRecords(input.Path(), shownInput, request.input, hooks.inputQuestions, records)) {
    case CInputStatus::Stopped: return ConvertStatus::InputStopped;
    case CInputStatus::Refused: return ConvertStatus::InputRefused;
    case CInputStatus::Read: break;
    }
    result.format = records.format;

    // A device or FIFO is written into, so there is nothing to overwrite.
    const bool outputExisted = target.kind == OutputTarget::Kind::Regular;
    if (outputExisted && CFile::CanOpenForReading(target.path) &&
        AfxMessageBox(IDS_OVERWRITE, STYLE_WARN_QUESTION, kMessageHelp) != IDYES)
        return ConvertStatus::OverwriteDeclined;

    // The run writes into a temporary file; the output is replaced only after
    // the run succeeded.
    const CString tempFolder = GetTempPathA();
    errno = 0;
    runFile.Reset(GetTempFileNameA(tempFolder, GetProgramIdentity().temporaryPrefix, 0));
    if (runFile.Path().IsEmpty()) {
        const int err = errno != 0 ? errno : EEXIST;   // all names taken
        AfxMessageBoxFormat(IDS_TEMP_FOLDER, STYLE_ERROR, kMessageHelp, {tempFolder, CString(std::strerror(err))});
        return ConvertStatus::RunFailed;
    }

    run.SetInputFile(input.Path());
    run.SetOutputFile(runFile.Path());
    run.SetCreditCardAccount(creditCardAccount);
    run.SetQuickBooksLists(lists);
    run.SetAssociationLists(autoAccount, autoPayee, autoAssociation);
    if (hooks.progress) run.SetProgressCallback(hooks.progress);
    if (hooks.recordProblem) run.SetProblemCallback(hooks.recordProblem);
    if (hooks.recordWatcher) run.SetRecordWatcher(hooks.recordWatcher(creditCardAccount));
    if (records.format != InputFormat::Qif) run.SetInputRecords(&records.records);

    const bool succeeded = run.Convert();
    result.readCount = run.GetReadCount();
    result.writtenCount = run.GetWrittenCount();
    if (!succeeded) return ConvertStatus::RunFailed;
    result.problemCount = run.GetProblemCount();
    result.noCreditCard = run.GetCreditCardRecordCount() == 0;
    result.pendingLeftOut = records.pendingLeftOut;
    result.badRowsLeftOut = records.badRowsLeftOut;
    // The layout answered for this issuer's file serves its next file.
    if (records.rememberLayout) {
        if (CString reason; !RememberCsvLayout(records.layout, reason))
            AfxMessageBoxFormat(IDS_LAYOUT_NOT_SAVED, STYLE_ERROR, kMessageHelp, {GetProfilePath(), reason});
    }

    // Success is reported only once the new output is in place; a failed
    // replacement leaves the old output as it was and shows only its error.
    if (hooks.beforeReplacement) hooks.beforeReplacement();
    ReplaceWithFile(runFile.Path(), target, ReplaceOptions{!outputExisted});
    runFile.Release();
    if (hooks.afterReplacement) hooks.afterReplacement();

    if (result.noCreditCard) {
        AfxMessageBoxFormat(IDS_NO_CREDIT_CARD, STYLE_ERROR, kMessageHelp,
                            {records.format == InputFormat::Qif ? JoinSectionTypes(run.GetSectionTypes())
                                                                : SectionsOf(records)});
    } else {
        AfxMessageBoxFormat(IDS_SUCCESS, STYLE_REPORT, kMessageHelp,
                            {static_cast<long long>(result.readCount), static_cast<long long>(result.writtenCount)});
    }
    if (const CString leftOut = LeftOutOf(records, result.noCreditCard); !leftOut.IsEmpty())
        AfxMessageBoxFormat(IDS_INPUT_LEFT_OUT, STYLE_REPORT, kMessageHelp, {leftOut});
    if (result.problemCount > 0 && !hooks.recordProblem) {
        const CQifConverter::RecordProblem& first = run.GetFirstProblem();
        AfxMessageBoxFormat(IDS_RECORD_PROBLEMS, STYLE_ERROR, kMessageHelp,
                            {static_cast<long long>(result.problemCount), static_cast<long long>(first.recordNumber),
                             first.date, first.total, first.what});
    }
    return ConvertStatus::Succeeded;
}

}  // namespace

void ForceCopyReplacementForTesting(bool force) { ForceCrossDeviceRenameForTesting(force); }

ConvertResult RunConvertCommand(const ConvertRequest& request, CQuickBooksLists& lists,
                                CAssociationList& autoAccount, CAssociationList& autoPayee,
                                CAssociationList& autoAssociation, const ConvertHooks& hooks) {
    ConvertResult result;
    ScopedFile runFile;
    try {
        result.status = Command(request, lists, autoAccount, autoPayee, autoAssociation, hooks, runFile, result);
    } catch (const CFileException& error) {
        runFile.Remove();
        AfxReportFileException(error);
        result.status = ConvertStatus::FileError;
    } catch (const std::bad_alloc&) {
        // Whatever was half-built is gone with the stack; what the run learned
        // may be incomplete, so the caller saves nothing.
        runFile.Remove();
        AfxMessageBox(IDS_OUT_OF_MEMORY, STYLE_ERROR, kMessageHelp);
        result.status = ConvertStatus::OutOfMemory;
    }
    return result;
}
