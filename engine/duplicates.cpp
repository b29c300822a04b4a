/*
 * Finds the records of an input that the ledger already holds and queues the run's own output to
 * be recorded there. Begin opens the ledger and its spill, Scanned feeds each record in, and
 * ScanEnded gathers the matches and asks for the decision that LeavesOut then applies. Written, or
 * PrepareWritten followed by WrittenPrepared, spills what was output, and RecordWritten stores it.
 * A ledger failure ends in GiveUp, which clears active_ so that the conversion carries on
 * unguarded.
 */
#include "engine/duplicates.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "engine/iif_values.h"
#include "engine/qif_transaction.h"

namespace {

// Reads five fields, each an eight-byte length followed by that many bytes, in the order PackPrint
// must have used. The input must be a complete packed print, since the lengths are not checked
// against what is left.
CFingerprint UnpackPrint(std::string_view packed) {
    CFingerprint print;
    for (CString* field : {&print.account, &print.date, &print.amount, &print.payee, &print.number}) {
        uint64_t size = 0;
        // Copied rather than read through a pointer because a length can stand at an unaligned
        // offset: after a four-byte account, the date's length starts at byte 12.
        std::memcpy(&size, packed.data(), sizeof size);
        packed.remove_prefix(sizeof size);
        field->assign(packed.substr(0, size));
        packed.remove_prefix(size);
    }
    return print;
}

}  // namespace

CFingerprint FingerprintOf(const CQifTransaction& record, const CString& creditCardAccount) {
    return CFingerprint{ComparisonForm(creditCardAccount), TrimBlanks(record.Date), TrimBlanks(record.Amount),
                        TrimBlanks(record.Payee), TrimBlanks(record.Number)};
}

std::vector<size_t> FirstHeldOccurrences(const std::vector<size_t>& distinctOfRecord,
                                         const std::vector<long long>& held) {
    // A copy that is used up as records claim their matches. With records {0, 1, 0, 0} and held
    // {2, 0}, positions 0 and 2 are duplicates; position 3 finds the count at zero and is new.
    std::vector<long long> left = held;
    std::vector<size_t> duplicates;
    for (size_t i = 0; i < distinctOfRecord.size(); ++i) {
        const size_t print = distinctOfRecord[i];
        if (print < left.size() && left[print] > 0) {
            --left[print];
            duplicates.push_back(i);
        }
    }
    return duplicates;
}

CString DescribeDuplicate(const CRecordPrint& duplicate) {
    const CFingerprint& p = duplicate.print;
    CString text = "transaction " + std::to_string(duplicate.recordNumber) + ": " + ShortForReport(p.date) + ", " +
                   ShortForReport(p.amount) + ", " + (p.payee.IsEmpty() ? CString("no payee") : ShortForReport(p.payee));
    if (!p.number.IsEmpty()) text += ", no. " + ShortForReport(p.number);
    return text;
}

CString LedgerOutputName(const CString& outputPath) {
    // Must come before the path is made absolute, which would turn "-" into a file of that name in
    // the current directory.
    if (outputPath == "-") return outputPath;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(std::string(outputPath)), ec);
    // Normalising works on the text alone, so "/a/b/../c" becomes "/a/c" without the file having
    // to exist; symbolic links are not resolved.
    return ec ? outputPath : CString(absolute.lexically_normal().string());
}

CDuplicateGuard::CDuplicateGuard(CString ledgerPath, Decide decide, Warn warn)
    : ledgerPath_(std::move(ledgerPath)), decide_(std::move(decide)), warn_(std::move(warn)) {}

// Leaves duplicates_ and leaveOut_ as they are: a failure during the main pass does not undo the
// decision already taken, as LeavesOut does not look at active_.
void CDuplicateGuard::GiveUp(const CString& problem) {
    active_ = false;
    written_ = 0;
    if (warn_) warn_(problem);
}

bool CDuplicateGuard::Begin(const CString& creditCardAccount) {
    account_ = creditCardAccount;
    accountForm_ = ComparisonForm(creditCardAccount);
    active_ = false;
    prepares_ = false;
    duplicates_.clear();
    heldById_.clear();
    leaveOut_.clear();
    nextLeaveOut_ = 0;
    written_ = 0;
    CString problem;
    if (!ledger_.Open(ledgerPath_, CLedger::Access::ReadWrite, problem) || !ledger_.OpenSpill(problem)) {
        GiveUp(problem);
        return false;
    }
    // Asked after the spill is open; the key it fills in stays fixed for the run, which
    // PrepareWritten relies on.
    prepares_ = ledger_.SpillTakesDigestsAlone(prepareKey_);
    active_ = true;
    return true;
}

void CRecordPrints::Add(int recordNumber, const CFingerprint& print) {
    records_.emplace_back(recordNumber, PackPrint(print.View()));
}

bool CRecordPrints::FindHeld(CLedger& ledger, std::vector<CRecordPrint>& duplicates, CString& problem) const {
    // Each distinct print is looked up once.
    std::unordered_map<std::string_view, size_t> indexOf;
    std::vector<CFingerprint> distinct;
    std::vector<size_t> distinctOfRecord;
    distinctOfRecord.reserve(records_.size());
    for (const auto& [number, packed] : records_) {
        // An existing print keeps its first index, so prints A, B, A give 0, 1, 0. The keys are
        // views into records_, which must not change while the map lives.
        auto [it, added] = indexOf.emplace(packed, distinct.size());
        if (added) distinct.push_back(UnpackPrint(packed));
        distinctOfRecord.push_back(it->second);
    }
    std::vector<long long> held;
    if (!ledger.Counts(distinct, held, problem)) return false;
    duplicates.clear();
    for (size_t at : FirstHeldOccurrences(distinctOfRecord, held))
        duplicates.push_back(CRecordPrint{records_[at].first, distinct[distinctOfRecord[at]]});
    return true;
}

// The views point into the record and accountForm_, so the result must not outlive either.
CPrintView CDuplicateGuard::ViewOf(const CQifTransaction& record) const {
    // As FingerprintOf, without copying the texts.
    return CPrintView{accountForm_, BlankTrimmed(record.Date), BlankTrimmed(record.Amount), BlankTrimmed(record.Payee),
                      BlankTrimmed(record.Number)};
}

void CDuplicateGuard::Scanned(const CQifTransaction& record, int recordNumber) {
    CString problem;
    if (active_ && !ledger_.SpillScanned(recordNumber, ViewOf(record), problem)) GiveUp(problem);
    // The institution's id makes a transaction known, whatever its texts now say.
    if (active_ && !record.Fitid.IsEmpty()) {
        bool held = false;
        // Ids are looked up under the account's comparison form, the same form WrittenAlso stores
        // them with.
        if (!ledger_.SpillHoldsId(accountForm_, record.Fitid, held, problem)) GiveUp(problem);
        else if (held) heldById_.push_back(CRecordPrint{recordNumber, FingerprintOf(record, account_)});
    }
}

// True means go on, which includes a ledger failure; false comes from the decision to stop.
bool CDuplicateGuard::ScanEnded() {
    if (!active_) return true;
    CString problem;
    // Handed over whole: a file converted before holds as many as it has records.
    const bool read = ledger_.TakeSpilledHeld(duplicates_, problem);
    if (!read) {
        duplicates_.clear();
        GiveUp(problem);
        return true;
    }
    MergeHeldById();
    // Without a decide_ callback the duplicates stay listed but are converted, because leaveOut_
    // stays empty.
    if (duplicates_.empty() || !decide_) return true;
    switch (decide_(duplicates_)) {
    case Decision::ConvertAll: return true;
    case Decision::LeaveOut:
        for (const CRecordPrint& d : duplicates_) leaveOut_.push_back(d.recordNumber);
        return true;
    case Decision::Stop: return false;
    }
    return false;
}

// Moves a cursor forward through leaveOut_, so record numbers must be asked in ascending order and
// once each. With {3, 7}, asking for 5 steps past 3 and answers false; 7 then matches.
bool CDuplicateGuard::LeavesOut(const CQifTransaction&, int recordNumber) {
    // The main pass meets the records in the order they were scanned.
    while (nextLeaveOut_ < leaveOut_.size() && leaveOut_[nextLeaveOut_] < recordNumber) ++nextLeaveOut_;
    if (nextLeaveOut_ < leaveOut_.size() && leaveOut_[nextLeaveOut_] == recordNumber) {
        ++nextLeaveOut_;
        return true;
    }
    return false;
}

void CDuplicateGuard::Written(const CQifTransaction& record, int) {
    CString problem;
    if (!active_) return;
    WrittenAlso(record, ledger_.SpillWritten(ViewOf(record), problem), problem);
}

void CDuplicateGuard::PrepareWritten(const CQifTransaction& record, CPreparedWrite& prepared) const {
    // Reads only the record and what Begin set.
    if (!prepares_) return;
    // May run on another thread, so it must not touch the ledger or active_, which GiveUp can
    // change meanwhile.
    const CPrintDigest digest = DigestOf(ViewOf(record), prepareKey_);
    prepared.words[0] = digest.high;
    prepared.words[1] = digest.low;
    prepared.ready = true;
}

void CDuplicateGuard::WrittenPrepared(const CQifTransaction& record, int recordNumber, const CPreparedWrite& prepared) {
    // Without a ready digest the print is spilled from the record's own texts.
    if (!prepared.ready || !prepares_) return Written(record, recordNumber);
    CString problem;
    if (!active_) return;
    // Takes the words in the order PrepareWritten stored them: high, then low.
    const CPrintDigest digest{prepared.words[0], prepared.words[1]};
    WrittenAlso(record, ledger_.SpillWrittenDigest(accountForm_, digest, problem), problem);
}

void CDuplicateGuard::WrittenAlso(const CQifTransaction& record, bool printKept, CString& problem) {
    // The id is spilled only after the print was kept, and the record counts only when both
    // succeeded or it has no id.
    if (printKept && (record.Fitid.IsEmpty() || ledger_.SpillWrittenId(accountForm_, record.Fitid, problem)))
        ++written_;
    else
        GiveUp(problem);
}

void CDuplicateGuard::MergeHeldById() {
    if (heldById_.empty()) return;
    // Both lists are in file order; a record held both ways is listed once.
    std::vector<CRecordPrint> merged;
    merged.reserve(duplicates_.size() + heldById_.size());
    size_t a = 0, b = 0;
    while (a < duplicates_.size() || b < heldById_.size()) {
        // Numbers 2, 5 merged with 5, 9 give 2, 5, 9: on a tie the entry from heldById_ is kept
        // and the other skipped. Testing b first keeps heldById_ from being read past its end.
        if (b == heldById_.size() || (a < duplicates_.size() && duplicates_[a].recordNumber < heldById_[b].recordNumber)) {
            merged.push_back(std::move(duplicates_[a++]));
        } else {
            if (a < duplicates_.size() && duplicates_[a].recordNumber == heldById_[b].recordNumber) ++a;
            merged.push_back(std::move(heldById_[b++]));
        }
    }
    duplicates_.swap(merged);
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<CRecordPrint>().swap(heldById_);
}

// Joining is required: destroying a joinable std::thread ends the program, and the thread still
// uses ledger_.
CDuplicateGuard::~CDuplicateGuard() {
    // An output that did not take the old one's place is not recorded: the
    // ledger rolls the prepared recording back as it closes.
    if (recorder_.joinable()) recorder_.join();
}

void CDuplicateGuard::StartRecording(const CString& outputName) {
    if (!active_ || recorder_.joinable()) return;
    // Reset before the thread starts, since from then on the thread writes it until the join.
    prepared_ = false;
    // The ledger is this thread's alone until RecordWritten joins it; its
    // problem is told on the caller's thread.
    recorder_ = std::thread([this, outputName] { prepared_ = ledger_.PrepareSpilled(outputName, prepareProblem_); });
}

// After StartRecording this only waits and commits, under the name given there; outputName matters
// only when everything is recorded here in one go.
bool CDuplicateGuard::RecordWritten(const CString& outputName) {
    if (recorder_.joinable()) {
        recorder_.join();
        CString problem = prepareProblem_;
        // The join above makes the thread's results readable here. A failed preparation skips the
        // commit and reports the thread's problem.
        if (!prepared_ || !ledger_.CommitPrepared(problem)) {
            GiveUp(problem);
            return false;
        }
        return true;
    }
    if (!active_) return false;
    CString problem;
    if (!ledger_.RecordSpilled(outputName, problem)) {
        GiveUp(problem);
        return false;
    }
    return true;
}
