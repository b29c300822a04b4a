/*
 * Foretells how the names of an input would resolve, without converting it. BuildResolutionReport
 * gives a converter the caller's lists and stores, hangs a CReportWatcher on it and drives the
 * pre-pass, over a QIF file line by line or over records already read. The pass hands credit-card
 * records to Scanned, which resolves them with the converter's own functions and tallies the
 * outcome. Scanned also adds pairs to the association store on the way, so the order of the
 * records matters. The ledger is asked last, with the prints and ids the watcher has gathered by
 * then.
 */
#include "engine/resolution_report.h"

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "dialogs/msgbox.h"
#if VELTRANE_HAVE_LEDGER
#include "engine/duplicates.h"
#endif
#include "engine/record_watcher.h"
#include "engine/iif_values.h"
#include "engine/messages.h"
#include "engine/qif_converter.h"
#include "lists/quickbooks_lists.h"
#include "platform/safe_file.h"
#include "resolution/association_list.h"

namespace {

// The rows of one column, counted by text in the order first met.
class CRows {
public:
    explicit CRows(std::vector<CResolutionRow>& rows) : rows_(rows) {}
    // emplace leaves a text it already knows alone and returns its old place, so the texts A, B, A
    // give row A with count 2 and row B with count 1. The name and the way of resolving stay those
    // of the first meeting, even if a later record with the same text resolves otherwise.
    void Count(const CString& text, const CString& name, ResolutionHow how) {
        auto [it, added] = index_.emplace(text, rows_.size());
        if (added) rows_.push_back(CResolutionRow{text, 0, name, how});
        ++rows_[it->second].count;
    }

private:
    std::vector<CResolutionRow>& rows_;
    // Holds places in rows_ rather than pointers, because the vector moves its rows as it grows.
    std::unordered_map<std::string, size_t> index_;
};

// Turns the pre-pass into the report's numbers. It keeps references to the inputs, the converter
// and the report, so all three must outlive it.
class CReportWatcher : public IRecordWatcher {
public:
    CReportWatcher(const CResolutionReportInputs& inputs, CQifConverter& run, CResolutionReport& report)
        : inputs_(inputs), lists_(*inputs.lists), run_(run), report_(report), payees_(report.payees),
          categories_(report.categories) {}

    void Scanned(const CQifTransaction& record, int recordNumber) override {
#if VELTRANE_HAVE_LEDGER
        prints_.Add(recordNumber, FingerprintOf(record, inputs_.creditCardAccount));
        if (!record.Fitid.IsEmpty()) ids_.emplace_back(recordNumber, record.Fitid);
#endif
        ++report_.transactions;
        // The steps of the run's own WriteTransaction, in its order.
        CString payeeText, accountText;
        CString vendor = run_.ResolvePayee(record, payeeText);
        CString account = run_.ResolveAccount(record, accountText);
        // The resolver returns a name but not its source: a text that is itself a list name was an
        // exact hit, and any other name found came from a remembered guess. For a name still empty
        // this value is provisional and is replaced below.
        ResolutionHow payeeHow = lists_.FindVendor(payeeText).IsEmpty() ? ResolutionHow::Remembered : ResolutionHow::Exact;
        ResolutionHow accountHow =
            lists_.FindAccount(accountText).IsEmpty() ? ResolutionHow::Remembered : ResolutionHow::Exact;
        if (vendor.IsEmpty() || account.IsEmpty()) {
            // Record numbers start at 1, so 0 can stand for "no question yet".
            if (report_.firstQuestion == 0) report_.firstQuestion = recordNumber;
            // One missing name is enough for a question, and the question carries guesses for
            // both. The account guess also gets the vendor, which may still be empty here.
            const auto& [payeeShown, accountShown] =
                Preselection(record, run_.BestPayeeGuess(record, payeeText, vendor),
                             run_.BestAccountGuess(record, accountText, account, vendor));
            if (vendor.IsEmpty()) {
                // A preselected name counts as a guess if the list knows it; the list's answer is
                // what the row shows.
                vendor = payeeShown.IsEmpty() ? CString() : lists_.FindVendor(payeeShown);
                payeeHow = vendor.IsEmpty() ? ResolutionHow::Ask : ResolutionHow::Guess;
            }
            if (account.IsEmpty()) {
                account = accountShown.IsEmpty() ? CString() : lists_.FindAccount(accountShown);
                accountHow = account.IsEmpty() ? ResolutionHow::Ask : ResolutionHow::Guess;
            }
            const bool guessed = !payeeShown.IsEmpty() && !accountShown.IsEmpty();
            // Each record raises one of the three counters, here or in the branch below, so their
            // sum is the number of transactions: 10 records may split into 6 without a question, 3
            // with both guesses and 1 that needs a choice.
            ++(guessed ? report_.bothGuessed : report_.needChoice);
            // What the run learns from a question depends on the answer;
            // only the policy that writes the guesses answers it for sure.
            if (guessed && inputs_.guessesWritten) inputs_.autoAssociation->Add(vendor, account, true);
        } else {
            ++report_.withoutQuestion;
            // The converter was given this same store, so a pair added now can shape the guess for
            // a later record.
            inputs_.autoAssociation->Add(vendor, account, true);
        }
        payees_.Count(payeeText, payeeHow == ResolutionHow::Ask ? CString() : vendor, payeeHow);
        categories_.Count(accountText, accountHow == ResolutionHow::Ask ? CString() : account, accountHow);
    }
    // BuildResolutionReport drives the pre-pass alone, so these three merely satisfy the
    // interface.
    bool ScanEnded() override { return true; }
    bool LeavesOut(const CQifTransaction&, int) override { return false; }
    void Written(const CQifTransaction&, int) override {}

#if VELTRANE_HAVE_LEDGER
    const CRecordPrints& Prints() const { return prints_; }
    // Records with an institution's transaction id (OFX), in file order.
    const std::vector<std::pair<int, CString>>& Ids() const { return ids_; }
#endif

private:
    // What the one who asks (the selection dialog) would preselect for
    // these guesses; it is asked once for each pair of guesses.
    const std::pair<CString, CString>& Preselection(const CQifTransaction& record, const CString& payeeGuess,
                                                   const CString& accountGuess) {
        // The key is the two guesses and nothing else of the record: the first record with a pair
        // puts the question, and later ones reuse its answer.
        auto key = std::make_pair(std::string(payeeGuess), std::string(accountGuess));
        auto it = shown_.find(key);
        if (it != shown_.end()) return it->second;
        CString payee, account;
        // Without a chooser both names stay empty, and a name the lists could not resolve is then
        // reported as Ask.
        if (INameChooser* chooser = GetNameChooser())
            chooser->Preselect(run_.NameQuestion(record, payeeGuess, accountGuess), payee, account);
        // The returned reference stays valid while more pairs are added, as a std::map does not
        // move its entries.
        return shown_.emplace(std::move(key), std::make_pair(payee, account)).first->second;
    }

    const CResolutionReportInputs& inputs_;
    CQuickBooksLists& lists_;
    CQifConverter& run_;
    CResolutionReport& report_;
    CRows payees_;
    CRows categories_;
    std::map<std::pair<std::string, std::string>, std::pair<CString, CString>> shown_;
#if VELTRANE_HAVE_LEDGER
    CRecordPrints prints_;
    std::vector<std::pair<int, CString>> ids_;
#endif
};

#if VELTRANE_HAVE_LEDGER
// As the guard finds them: held prints, and records whose id the ledger holds.
void CountDuplicates(const CString& ledgerPath, const CString& account, const CRecordPrints& prints,
                     const std::vector<std::pair<int, CString>>& ids, CResolutionReport& report) {
    CLedger ledger;
    std::vector<CRecordPrint> duplicates;
    std::vector<CString> idTexts;
    // Keeps the order of ids, so that held[i] below answers for ids[i].
    for (const auto& [number, id] : ids) idTexts.push_back(id);
    std::vector<bool> held;
    CString problem;
    // The steps run in this order and stop at the first failure, whose text is then in `problem`.
    if (ledger.Open(ledgerPath, CLedger::Access::ReadOnly, problem) && prints.FindHeld(ledger, duplicates, problem) &&
        ledger.HoldsIds(ComparisonForm(account), idTexts, held, problem)) {
        // A set, because one record can be found by its print and by its id: prints of records 4
        // and 7 with ids of 7 and 9 make 3 duplicates, not 4.
        std::set<int> numbers;
        for (const CRecordPrint& d : duplicates) numbers.insert(d.recordNumber);
        for (size_t i = 0; i < ids.size(); ++i)
            if (held[i]) numbers.insert(ids[i].first);
        report.duplicatesKnown = true;
        report.duplicates = static_cast<long long>(numbers.size());
    } else {
        // duplicatesKnown stays false here, which tells an unknown count from a true 0.
        report.ledgerProblem = problem;
    }
}
#endif


// The transactions the ledger holds, where this build keeps one.
void CountLedger(const CResolutionReportInputs& inputs, const CReportWatcher& watcher, CResolutionReport& report) {
#if VELTRANE_HAVE_LEDGER
    CountDuplicates(inputs.ledgerPath, inputs.creditCardAccount, watcher.Prints(), watcher.Ids(), report);
#else
    (void)inputs;
    (void)watcher;
    report.ledgerProblem = "the Windows build keeps no ledger of converted transactions";
#endif
}

}  // namespace

const char* ResolutionHowName(ResolutionHow how, bool runAsks) {
    switch (how) {
    case ResolutionHow::Exact: return "exact";
    case ResolutionHow::Remembered: return "remembered";
    case ResolutionHow::Guess: return "guess";
    case ResolutionHow::Ask: return runAsks ? "would ask" : "unresolved";
    }
    // Reached just for a value outside the enum.
    return "unresolved";
}

bool BuildResolutionReport(const CResolutionReportInputs& inputs, CResolutionReport& report) {
    // Must come before the watcher is built: its row counters remember places in the report's
    // vectors, which a later reset would empty under them.
    report = CResolutionReport{};
    CQifConverter run;
    run.SetCreditCardAccount(inputs.creditCardAccount);
    run.SetQuickBooksLists(*inputs.lists);
    run.SetAssociationLists(*inputs.autoAccount, *inputs.autoPayee, *inputs.autoAssociation);
    CReportWatcher watcher(inputs, run, report);
    run.SetRecordWatcher(&watcher);
    run.BeginRun();
    try {
        // A pipe is read once into a file: finding the format reads its start.
        CStagedInput staged;
        if (CString problem; !staged.Open(inputs.inputFile, problem)) {
            AfxMessageBoxFormat(IDS_FILE_REFUSED, STYLE_ERROR, HELP_TOPIC_MESSAGES, {SentenceStart(problem)});
            return false;
        }
        CInputRecords records;
        // Any status but Read ends the report, a declined question about the input included.
        if (ReadInputRecords(staged.Path(), inputs.inputFile, inputs.input, inputs.inputQuestions, records) !=
            CInputStatus::Read)
            return false;
        // Records of the other formats are already parsed in memory. The converter gets a pointer
        // to them, so `records` has to live until the scan is over.
        if (records.format != InputFormat::Qif) {
            run.SetInputRecords(&records.records);
            run.ScanInputRecords();
            CountLedger(inputs, watcher, report);
            return true;
        }
        CStdioFile input;
        // Errors name the file the user gave, though the staged path is the one opened.
        CFileException openError(inputs.inputFile, CString(), 0);
        if (!input.Open(staged.Path(), CStdioFile::modeRead | CStdioFile::typeText, &openError)) {
            // As the run says it: a file that is there but cannot be read says why.
            if (openError.OsError() != ENOENT && openError.OsError() != 0) AfxReportFileException(openError);
            else AfxMessageBox(IDS_NO_INPUT_FILE, STYLE_ERROR, HELP_TOPIC_MESSAGES);
            return false;
        }
        // On false the report still holds the counts of the records before the offending line, so
        // a caller should not show it.
        if (!run.ScanRecords(input)) {
            AfxMessageBoxFormat(IDS_NOT_ALL_IMPORTED, STYLE_ERROR, HELP_TOPIC_MESSAGES,
                                {CString(CQifConverter::kReasonInvalidInput)});
            return false;
        }
    } catch (const CFileException& error) {
        AfxReportFileException(error);
        return false;
    }
    // Waits for the end of the scan, when the watcher's prints and ids are complete.
    CountLedger(inputs, watcher, report);
    return true;
}
