#pragma once
// The duplicate guard: finds the transactions of an input that the ledger
// says were converted before, lets the front end decide what to do with
// them before anything is resolved or written, and records what the run
// wrote once its output is in place.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ledger.h"
#include "engine/record_watcher.h"

class CQifTransaction;

// The record's fingerprint for a run on the card.
CFingerprint FingerprintOf(const CQifTransaction& record, const CString& creditCardAccount);


// The multiplicity rule. Records are given in file order by the index of
// their distinct fingerprint; held[i] is how often the ledger holds print i.
// A print that the file holds k times and the ledger m times makes its first
// min(k, m) occurrences duplicates. Returns their positions, in file order.
std::vector<size_t> FirstHeldOccurrences(const std::vector<size_t>& distinctOfRecord,
                                         const std::vector<long long>& held);

// The prints of a file's records in file order, each packed into one string,
// so that a large file costs little more than its prints' bytes.
class CRecordPrints {
public:
    void Add(int recordNumber, const CFingerprint& print);
    size_t Size() const { return records_.size(); }
    void Clear() { std::vector<std::pair<int, std::string>>().swap(records_); }
    // The records the ledger already holds, by the multiplicity rule. False,
    // with the problem, when the ledger cannot be read.
    bool FindHeld(CLedger& ledger, std::vector<CRecordPrint>& duplicates, CString& problem) const;

private:
    std::vector<std::pair<int, std::string>> records_;
};

class CDuplicateGuard : public IRecordWatcher {
public:
    enum class Decision { ConvertAll, LeaveOut, Stop };
    // Asked once, after the first reading, when the input holds duplicates.
    using Decide = std::function<Decision(const std::vector<CRecordPrint>& duplicates)>;
    // Told when the ledger cannot be used, at most once a run; the run then
    // goes on without the guard and records nothing.
    using Warn = std::function<void(const CString& problem)>;

    CDuplicateGuard(CString ledgerPath, Decide decide, Warn warn);
    ~CDuplicateGuard() override;
    CDuplicateGuard(const CDuplicateGuard&) = delete;
    CDuplicateGuard& operator=(const CDuplicateGuard&) = delete;

    // Opens the ledger for a run on the card. False (after the warning) when
    // the run goes on without the guard.
    bool Begin(const CString& creditCardAccount);
    // What the run should be watched by: this guard, or nobody.
    IRecordWatcher* Watcher() { return active_ ? this : nullptr; }
    const std::vector<CRecordPrint>& Duplicates() const { return duplicates_; }
    int WrittenCount() const { return written_; }
    // Once the output is in place: every written transaction, in one
    // transaction of the ledger. False (after the warning) when it could not.
    bool RecordWritten(const CString& outputName);
    // The recording's work on a thread of its own while the caller puts the
    // output in place, after which RecordWritten only commits it; when the
    // output does not replace the old one, nothing is recorded.
    void StartRecording(const CString& outputName);

    // IRecordWatcher
    void Scanned(const CQifTransaction& record, int recordNumber) override;
    bool WantsScan() const override { return active_ && ledger_.SpillLooksUp(); }
    bool ScanEnded() override;
    bool LeavesOut(const CQifTransaction& record, int recordNumber) override;
    void Written(const CQifTransaction& record, int recordNumber) override;
    void PrepareWritten(const CQifTransaction& record, CPreparedWrite& prepared) const override;
    void WrittenPrepared(const CQifTransaction& record, int recordNumber, const CPreparedWrite& prepared) override;

private:
    void GiveUp(const CString& problem);
    // Adds the records whose institution's id the ledger holds to duplicates_.
    void MergeHeldById();
    CPrintView ViewOf(const CQifTransaction& record) const;

    CString ledgerPath_;
    Decide decide_;
    Warn warn_;
    CLedger ledger_;
    CString account_;
    CString accountForm_;
    bool active_ = false;
    // The spill's key, copied so that other threads can digest written
    // records while this one works with the ledger; set when the spill takes
    // digests alone.
    bool prepares_ = false;
    CSipKey prepareKey_{};
    // The run's prints wait in the ledger's spill, so memory does not grow
    // with the input; only the duplicates are kept here.
    std::vector<CRecordPrint> duplicates_;
    std::vector<CRecordPrint> heldById_;   // in file order
    std::vector<int> leaveOut_;   // record numbers, ascending
    size_t nextLeaveOut_ = 0;
    int written_ = 0;
    // StartRecording's thread, and what it left: true when the recording
    // waits for its commit, else the problem.
    std::thread recorder_;
    bool prepared_ = false;
    CString prepareProblem_;
    // Counts a written record after its print went to the spill: its id too, or the guard gives up.
    void WrittenAlso(const CQifTransaction& record, bool printKept, CString& problem);
};

// One line for a list of duplicates: "transaction 3: 01/08/2025, -38.45,
// TEXACO 0042 HOUSTON, no. 1042"; long values are cut.
CString DescribeDuplicate(const CRecordPrint& duplicate);

// The output's name as the ledger keeps it: an absolute path, or "-" for
// standard output.
CString LedgerOutputName(const CString& outputPath);
