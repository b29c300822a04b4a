#pragma once
// One conversion run: reads the credit-card records of a QIF file, resolves
// each payee and category to QuickBooks names (asking the user when it must)
// and writes them as IIF transactions. Borrows the lists it works with.
#include <functional>
#include <memory>
#include <vector>

#include "engine/iif_values.h"
#include "engine/qif_transaction.h"
#include "platform/cstring.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "resolution/interactive_resolution.h"

class CQuickBooksLists;
class CAssociationList;
class IRecordWatcher;
class CRecordPipeline;
struct CPipelineRecord;

class CQifConverter {
public:
    enum class WriteResult { Written, Ignored, Cancelled, LeftOut };

    // Texts put into message 57677; the last outcome of a run wins.
    static constexpr const char* kReasonInvalidInput =
        "the input file contains invalid information.  No output will be generated.";
    static constexpr const char* kReasonIgnoredFormat =
        "you ignored %1!d! of them.  The rest of the transactions were processed successfully.";
    static constexpr const char* kReasonCancelled = "you cancelled the process.  No output file was written.";

    // The three header lines every output starts with.
    static constexpr const char* kTrnsHeader =
        "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\tTO PRINT\tADDR1\tADDR2\tADDR3\n";
    static constexpr const char* kSplHeader =
        "!SPL\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\tQNTY\tPRICE\tINVITEM\tPAYMETH\n";
    static constexpr const char* kEndTrnsHeader = "!ENDTRNS\n";

    CQifConverter();
    virtual ~CQifConverter();
    CQifConverter(const CQifConverter&) = delete;
    CQifConverter& operator=(const CQifConverter&) = delete;

    // ---- configuration (the Convert command) ----------------------------------
    void SetInputFile(const CString& path);
    void SetOutputFile(const CString& path);
    void SetCreditCardAccount(const CString& name);
    void SetQuickBooksLists(CQuickBooksLists& lists);
    void SetAssociationLists(CAssociationList& autoAccount, CAssociationList& autoPayee,
                             CAssociationList& autoAssocation);

    // Called after each record of the main pass with the read and total counts.
    using ProgressCallback = std::function<void(int readCount, int totalCount)>;
    void SetProgressCallback(ProgressCallback callback) { Progress = std::move(callback); }
    // With a watcher the pre-pass reads every record for it instead of only
    // counting them, and the main pass asks it which to leave out.
    void SetRecordWatcher(IRecordWatcher* watcher) { Watcher = watcher; }
    // Records already read from a file of another format (OFX, CSV): the run
    // takes them in place of reading its input file, through the same two
    // passes. Borrowed; null goes back to reading the file.
    void SetInputRecords(const std::vector<CQifTransaction>* records) { Records = records; }

    // A written record whose values QuickBooks would take amiss: its split
    // amounts do not balance, or an amount or the date is in no form it reads.
    struct RecordProblem {
        int recordNumber = 0;   // 1-based position among all records of the file ("^" lines), as ReadCount+1
        CString date;           // as read, cut to 40 bytes and "..." when longer
        CString total;          // the T value, the same way
        CString what;           // English, lower-case start, no final period; several faults joined by "; "
    };
    using ProblemCallback = std::function<void(const RecordProblem&)>;
    void SetProblemCallback(ProblemCallback callback) { ProblemReport = std::move(callback); }   // once per record
    int GetProblemCount() const { return ProblemCount; }                     // records reported in this run
    const RecordProblem& GetFirstProblem() const { return FirstProblem; }    // valid when GetProblemCount() > 0
    int GetCreditCardRecordCount() const { return CreditCardRecordCount; }   // records handed to the writer
    // Distinct header values that begin with "Type", in the order first seen.
    const std::vector<CString>& GetSectionTypes() const { return SectionTypes; }
    // The four above to their start values; part of BeginRun.
    void ResetRecordReports();

    int GetReadCount() const { return ReadCount; }
    int GetWrittenCount() const { return WrittenCount; }
    int GetTotalCount() const { return TotalCount; }

    // ---- the run ----------------------------------------------------------------
    // True when the input was read to its end (also with ignored records).
    // Shows its own messages. A CFileException from reading or writing
    // propagates after both files were closed.
    bool Convert();
    // The pre-pass: counts the end-of-record lines of the open input.
    void CountRecords(CStdioFile& input);
    // The pre-pass with a watcher: each credit-card record goes to it; the
    // counts are those of CountRecords, the run state is fresh afterwards.
    // False when a line stopped the reading, as it will stop the main pass.
    bool ScanRecords(CStdioFile& input);
    // The same over the records handed over by SetInputRecords.
    void ScanInputRecords();
    // Counters and run state to their start values and a fresh, empty record.
    // Convert does this first; tests may call it to drive ProcessLine directly.
    void BeginRun();
    // One line of the input, without its line end.
    void ProcessLine(std::string_view line);
    // Resolves, maybe prompts, and writes one record to the open output.
    WriteResult WriteTransaction(CQifTransaction& record);
    void WriteHeaderLines();

    // Main passes of at least this many records go on several threads after
    // the first half of this many, unless those records were asked about
    // often; a smaller run is not worth their start. Tests lower it (1: from
    // the first record); 0 or less gives the default back.
    static void SetPipelineThreshold(int records);

    // ---- name resolution ----------------------------------------------------------
    CString ResolvePayee(const CQifTransaction& record, CString& payeeText) const;
    CString ResolveAccount(const CQifTransaction& record, CString& accountText) const;
    // The same into a string whose room is reused.
    void ResolvePayee(const CQifTransaction& record, CString& payeeText, CString& vendor) const;
    void ResolveAccount(const CQifTransaction& record, CString& accountText, CString& account) const;
    CString BestPayeeGuess(const CQifTransaction& record, const CString& payeeText, const CString& vendor) const;
    CString BestAccountGuess(const CQifTransaction& record, const CString& accountText, const CString& account,
                             const CString& vendor) const;
    // The question PromptForNames asks about the record, with the run's options.
    CNameQuestion NameQuestion(const CQifTransaction& record, const CString& payeeGuess,
                               const CString& accountGuess) const;
    // False when the user cancelled (the out-parameters are left alone);
    // true otherwise, with both names empty after Ignore.
    bool PromptForNames(const CQifTransaction& record, const CString& payeeGuess, const CString& accountGuess,
                        CString& chosenPayee, CString& chosenAccount);

    // ---- state, readable for tests and callers ---------------------------------------
    bool HasLists() const { return Lists != nullptr; }
    bool GetResult() const { return Result; }
    bool GetStopReading() const { return StopReading; }
    bool GetReportPending() const { return ReportPending; }
    const CString& GetReason() const { return Reason; }
    int GetIgnoredCount() const { return IgnoredCount; }
    bool GetSkipSection() const { return SkipSection; }
    // The record being filled.
    const CQifTransaction& GetRecord() const { return *Record; }
    bool GetShowExpenseOnly() const { return ShowExpenseOnly; }
    bool GetAssociateAccount() const { return AssociateAccount; }
    bool GetAssociatePayee() const { return AssociatePayee; }
    const CString& GetInputFile() const { return InputFile; }
    const CString& GetOutputFile() const { return OutputFile; }
    const CString& GetCreditCardAccount() const { return CreditCardAccount; }

private:
    void StopOnInvalidInput();
    // The end of the record being filled: it goes to the writer (or is
    // passed over with its section) and the next one starts.
    void EndRecord();
    // A read record to the writer, unless its section is passed over, and counted.
    void TakeRecord(CQifTransaction& record, bool skipped);
    // The same for a record handed over by SetInputRecords.
    void EndInputRecord(const CQifTransaction& read);
    // The main pass over handed records.
    void ConvertInputRecords();
    void WriteRecordLines(const CQifTransaction& record, const CString& vendor, const CString& account);
    // True when the watcher takes the record: scanned, or left out.
    bool WatcherTakes(const CQifTransaction& record);
    void ReportProblem(const CQifTransaction& record, const CString& what, int recordNumber);
    // The main pass of a large file on several threads; the same steps in the same order.
    void ConvertPipelined(CStdioFile& input);
    // What the user sees of a record of that pass, once its lines are written.
    void Delivered(const CPipelineRecord& record);

    bool ShowExpenseOnly = true;
    CAssociationList* AccountGuesses = nullptr;   // borrowed: AutoAccount
    CAssociationList* PayeeGuesses = nullptr;     // borrowed: AutoPayee
    CAssociationList* PayeeAccounts = nullptr;    // borrowed: AutoAssocation
    CString InputFile;
    CString OutputFile;
    CString CreditCardAccount;
    CQuickBooksLists* Lists = nullptr;            // borrowed
    bool AssociateAccount = false;
    bool AssociatePayee = false;
    int WrittenCount = 0;
    int ReadCount = 0;
    int TotalCount = 0;

    // State of one run.
    bool Result = true;
    bool StopReading = false;
    bool ReportPending = false;
    CString Reason;
    int IgnoredCount = 0;
    bool SkipSection = false;
    ProgressCallback Progress;
    IRecordWatcher* Watcher = nullptr;   // borrowed
    const std::vector<CQifTransaction>* Records = nullptr;   // borrowed
    bool Scanning = false;
    // What the end-of-run report needs; only the first problem is kept.
    ProblemCallback ProblemReport;
    int ProblemCount = 0;
    RecordProblem FirstProblem;
    int CreditCardRecordCount = 0;
    std::vector<CString> SectionTypes;
    std::unique_ptr<CQifTransaction> Record;   // rebuilt with the account at each run
    CStdioFile Output;
    // The record being written, kept so that their storage serves every record.
    CIifRecordValues RecordValues;
    CString RecordLines;
    CString PayeeText;
    CString AccountText;
    CString Vendor;
    CString Account;
    // The output's pages start for the disk as the run writes them.
    std::unique_ptr<CWriteBehind> OutputBehind;
    size_t OutputUnpushed = 0;
    // The main pass on several threads, while it runs.
    CRecordPipeline* Pipe = nullptr;
    int PromptCount = 0;   // questions put in the main pass
};

// The record's values as the selection dialog shows them.
CRecordTexts RecordTextsOf(const CQifTransaction& record);
