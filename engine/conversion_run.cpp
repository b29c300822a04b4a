#include "engine/qif_converter.h"

#include <atomic>
#include <cerrno>
#include <thread>

#include "dialogs/msgbox.h"
#include "engine/messages.h"
#include "engine/record_pipeline.h"
#include "engine/record_watcher.h"
#include "lists/quickbooks_lists.h"

namespace {

constexpr int kPipelineThreshold = 4096;
std::atomic<int> g_pipelineThreshold{kPipelineThreshold};

void ShowError(unsigned stringId) { AfxMessageBox(stringId, STYLE_ERROR, HELP_TOPIC_MESSAGES); }

// Closing on a path that already failed: a second error would only hide the first.
void CloseQuietly(CStdioFile& file) {
    try {
        if (file.IsOpen()) file.Close();
    } catch (const CFileException&) {
    }
}

}  // namespace

void CQifConverter::BeginRun() {
    WrittenCount = 0;
    ReadCount = 0;
    TotalCount = 0;
    Result = true;
    StopReading = false;
    ReportPending = false;
    Reason.Empty();
    IgnoredCount = 0;
    SkipSection = false;
    ResetRecordReports();
    Record = std::make_unique<CQifTransaction>(CreditCardAccount);
}

bool CQifConverter::Convert() {
    BeginRun();

    CStdioFile input;
    CFileException openError(InputFile, CString(), 0);
    if (Records == nullptr && !input.Open(InputFile, CStdioFile::modeRead | CStdioFile::typeText, &openError)) {
        // A file that is there but cannot be read says why; a missing one keeps its message.
        if (openError.OsError() != ENOENT && openError.OsError() != 0) AfxReportFileException(openError);
        else ShowError(IDS_NO_INPUT_FILE);
        return false;
    }
    if (!Output.Open(OutputFile, CStdioFile::modeWrite | CStdioFile::modeCreate | CStdioFile::typeText)) {
        ShowError(IDS_CANNOT_OPEN_OUTPUT);
        return false;
    }
    if (CreditCardAccount.IsEmpty()) {
        CloseQuietly(Output);
        ShowError(IDS_NO_ACCOUNT);
        return false;
    }
    // The association lists are needed as much as the names: a run without
    // them could not resolve or learn anything.
    if (Lists == nullptr || AccountGuesses == nullptr || PayeeGuesses == nullptr || PayeeAccounts == nullptr) {
        CloseQuietly(Output);
        ShowError(IDS_CANNOT_LOAD_EXPORT);
        return false;
    }

    if (Records != nullptr) {
        try {
            WriteHeaderLines();
            ConvertInputRecords();
            Output.Close();
        } catch (const CFileException&) {
            CloseQuietly(Output);
            throw;
        }
        return Result;
    }

    try {
        WriteHeaderLines();
        if (Watcher && Watcher->WantsScan()) ScanRecords(input);
        else CountRecords(input);
        input.Close();
        if (Watcher && !Watcher->ScanEnded()) {
            Result = false;
            Output.Close();
            return false;
        }
        if (!input.Open(InputFile, CStdioFile::modeRead | CStdioFile::typeText)) {
            ShowError(IDS_NO_INPUT_FILE);
            Result = false;
        } else {
            // A large file goes on several threads once its first records
            // showed that the run hardly asks anything: a run that asks about
            // every record would only pay for the threads.
            const int threshold = g_pipelineThreshold;
            const bool large = TotalCount >= threshold;
            const int switchAt = threshold / 2;
            PromptCount = 0;
            if (large && switchAt == 0) {
                ConvertPipelined(input);
            } else {
                std::string_view line;
                while (!StopReading && input.ReadLine(line)) {
                    const int before = ReadCount;
                    ProcessLine(line);
                    if (Progress && ReadCount != before) Progress(ReadCount, TotalCount);
                    if (large && ReadCount == switchAt && ReadCount != before && !StopReading &&
                        PromptCount <= ReadCount / 64) {
                        ConvertPipelined(input);
                        break;
                    }
                }
            }
        }
        if (ReportPending)
            AfxMessageBoxFormat(IDS_NOT_ALL_IMPORTED, STYLE_ERROR, HELP_TOPIC_MESSAGES, {Reason});
        if (input.IsOpen()) input.Close();
        Output.Close();
    } catch (const CFileException&) {
        CloseQuietly(input);
        CloseQuietly(Output);
        throw;
    }
    return Result;
}

void CQifConverter::ConvertInputRecords() {
    if (Watcher && Watcher->WantsScan()) ScanInputRecords();
    TotalCount = static_cast<int>(Records->size());
    if (Watcher && !Watcher->ScanEnded()) {
        Result = false;
        return;
    }
    for (const CQifTransaction& read : *Records) {
        if (StopReading) break;
        EndInputRecord(read);
        if (Progress) Progress(ReadCount, TotalCount);
    }
    if (ReportPending) AfxMessageBoxFormat(IDS_NOT_ALL_IMPORTED, STYLE_ERROR, HELP_TOPIC_MESSAGES, {Reason});
}

void CQifConverter::CountRecords(CStdioFile& input) {
    // The first character decides: a line that begins with "^" is never blank.
    TotalCount += static_cast<int>(input.CountLinesBeginningWith('^'));
}

// Half of them are read on the run's thread first.
void CQifConverter::SetPipelineThreshold(int records) {
    g_pipelineThreshold = records > 0 ? records : kPipelineThreshold;
}

void CQifConverter::ConvertPipelined(CStdioFile& input) {
    // What is written so far goes out now; the pipeline's writer adds every record after it.
    Output.Close();
    // The formatters share the machine with the reader, the writer and the run.
    const unsigned cpus = std::thread::hardware_concurrency();
    const unsigned formatters = cpus >= 8 ? 2 : 1;
    // The reader goes on where this thread's reading stopped, at the end of a record.
    CRecordPipeline pipe(input, OutputFile, CreditCardAccount, SkipSection, SectionTypes,
                         [this](const CPipelineRecord& r) { Delivered(r); }, formatters, Watcher);
    struct Attached {
        CRecordPipeline*& pipe;
        ~Attached() { pipe = nullptr; }
    } attached{Pipe};
    Pipe = &pipe;
    while (!StopReading) {
        CPipelineRecord* read = pipe.Next();
        if (read == nullptr) {
            // The headers after the last record count as the one-thread reading counts them.
            SkipSection = pipe.SkipsSectionAtEnd();
            if (pipe.StoppedAtInvalidLine()) StopOnInvalidInput();
            break;
        }
        // The next vendor's slot is on its way while this record is resolved.
        if (const CPipelineRecord* next = pipe.Following(); next != nullptr && Lists != nullptr)
            Lists->PrefetchVendor(next->record.Payee);
        SkipSection = read->skipped;
        TakeRecord(read->record, read->skipped);
        read->readCount = ReadCount;
        pipe.Handled();
    }
    pipe.Finish();
    SectionTypes = pipe.SectionTypes();
}

void CQifConverter::Delivered(const CPipelineRecord& record) {
    if (record.write) {
        if (!record.problem.IsEmpty()) ReportProblem(record.record, record.problem, record.number);
        if (Watcher) Watcher->WrittenPrepared(record.record, record.number, record.prepared);
    }
    if (Progress) Progress(record.readCount, TotalCount);
}
