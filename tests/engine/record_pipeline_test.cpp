// The main pass on several threads against the same run on one thread: the
// same output bytes, and every callback, question and message in the same
// order, whatever stops the run.
#include <cerrno>
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/conversion_harness.h"
#if VELTRANE_HAVE_LEDGER
#include "engine/duplicates.h"
#endif
#include "platform/file_io.h"

using harness::Harness;
using harness::Record;

namespace {

// How the main pass runs: on one thread, on several from the first record,
// or on several after the first records were read on one.
enum class Mode { OneThread, FromTheStart, AfterAFew };

const Mode kThreaded[] = {Mode::FromTheStart, Mode::AfterAFew};

const char* Name(Mode mode) {
    switch (mode) {
    case Mode::OneThread: return "one thread";
    case Mode::FromTheStart: return "threads from the start";
    case Mode::AfterAFew: return "threads after a few records";
    }
    return "";
}

class ScopedThreshold {
public:
    explicit ScopedThreshold(Mode mode) {
        CQifConverter::SetPipelineThreshold(mode == Mode::OneThread ? INT_MAX : mode == Mode::FromTheStart ? 1 : 10);
    }
    ~ScopedThreshold() { CQifConverter::SetPipelineThreshold(0); }
    ScopedThreshold(const ScopedThreshold&) = delete;
    ScopedThreshold& operator=(const ScopedThreshold&) = delete;
};

// Everything the run tells anyone, in one sequence.
struct Events {
    std::vector<std::string> log;
    std::vector<int> asked;   // LeavesOut: the record number twice, plus one when it was left out
    void Add(std::string what) { log.push_back(std::move(what)); }
};

class LoggingWatcher : public IRecordWatcher {
public:
    LoggingWatcher(Events& events, std::vector<int> leaveOut) : events_(events), leaveOut_(std::move(leaveOut)) {}
    void Scanned(const CQifTransaction& record, int n) override { events_.Add("scanned " + std::to_string(n) + " " + record.Payee); }
    bool ScanEnded() override {
        events_.Add("scan ended");
        return true;
    }
    // A question the run asks before it resolves a record, which shows nothing:
    // its order among the other events does not matter, only among its own kind.
    bool LeavesOut(const CQifTransaction&, int n) override {
        const bool out = std::find(leaveOut_.begin(), leaveOut_.end(), n) != leaveOut_.end();
        events_.asked.push_back(n * 2 + out);
        return out;
    }
    void Written(const CQifTransaction& record, int n) override {
        events_.Add("written " + std::to_string(n) + " " + record.Payee + " " + record.Amount);
    }

private:
    Events& events_;
    std::vector<int> leaveOut_;
};

// The selection dialog by the payee it asks about: "Ask Ignore ..." is
// ignored, "Ask Stop ..." cancels the run, any other is answered with
// Corner Hardware and Repairs.
CScriptedRunner::Script Answer(Events& events) {
    return [&events](CDialog& d) {
        const CString payee = d.Item<CWndControl>(IDC_SN_PAYEE).GetWindowText();
        events.Add("asked about " + payee);
        if (payee.find("Ignore") != std::string::npos) return harness::Ignore()(d);
        if (payee.find("Stop") != std::string::npos) return harness::Cancel()(d);
        harness::Choose({"Corner Hardware", "Repairs"})(d);
    };
}

struct Outcome {
    bool result = false;
    std::string error;   // of a CFileException
    std::vector<std::string> log;
    std::vector<int> leavesOut;
    std::string output;
    int read = 0, written = 0, total = 0, problems = 0, creditCard = 0;
    bool skipSection = false;
    std::vector<CString> sectionTypes;
};

struct RunOptions {
    bool watch = false;
    std::vector<int> leaveOut;
    long long failWritesAfter = -1;
};

Outcome Convert(Mode mode, const std::string& qif, const RunOptions& options = {}) {
    ScopedThreshold threshold(mode);
    Harness h;
    Events events;
    LoggingWatcher watcher(events, options.leaveOut);
    if (options.watch) h.run->SetRecordWatcher(&watcher);
    h.run->SetProgressCallback([&](int read, int total) {
        events.Add("progress " + std::to_string(read) + "/" + std::to_string(total));
    });
    h.run->SetProblemCallback([&](const CQifConverter::RecordProblem& p) {
        events.Add("problem " + std::to_string(p.recordNumber) + " " + p.date + " " + p.total + " " + p.what);
    });
    h.runner.SetDefault(Answer(events));
    Outcome out;
    testsupport::WriteFile(h.inputPath(), qif);
    FailWritesAfterForTesting(options.failWritesAfter);
    try {
        out.result = h.run->Convert();
    } catch (const CFileException& e) {
        out.error = e.what();
        events.Add("error " + std::to_string(e.OsError()));
    }
    FailWritesAfterForTesting(-1);
    for (const MessageBoxRequest& box : h.boxes.Boxes()) events.Add("message " + box.text);
    h.ExpectScriptsRan();
    out.log = events.log;
    out.leavesOut = events.asked;
    out.output = testsupport::ReadFile(h.outputPath());
    out.read = h.run->GetReadCount();
    out.written = h.run->GetWrittenCount();
    out.total = h.run->GetTotalCount();
    out.problems = h.run->GetProblemCount();
    out.creditCard = h.run->GetCreditCardRecordCount();
    out.sectionTypes = h.run->GetSectionTypes();
    out.skipSection = h.run->GetSkipSection();
    return out;
}

void ExpectSame(const Outcome& threaded, const Outcome& one) {
    EXPECT_EQ(threaded.result, one.result);
    EXPECT_EQ(threaded.error, one.error);
    EXPECT_TRUE(threaded.output == one.output) << "outputs differ: " << threaded.output.size() << " against "
                                               << one.output.size() << " bytes";
    EXPECT_EQ(threaded.log, one.log);
    EXPECT_EQ(threaded.leavesOut, one.leavesOut);
    EXPECT_EQ(threaded.read, one.read);
    EXPECT_EQ(threaded.written, one.written);
    EXPECT_EQ(threaded.total, one.total);
    EXPECT_EQ(threaded.problems, one.problems);
    EXPECT_EQ(threaded.creditCard, one.creditCard);
    EXPECT_EQ(threaded.sectionTypes, one.sectionTypes);
    EXPECT_EQ(threaded.skipSection, one.skipSection);
}

// Record n of a long file: mostly plain, with problems, splits and
// questions spread through it, so that batches end everywhere among them.
std::string Mixed(int n) {
    const std::string amount = "T-" + std::to_string(n) + ".25";
    if (n % 97 == 0) return Record({"Dsoon", amount, "PCorner Hardware", "LRepairs"});   // no date QuickBooks reads
    if (n % 89 == 0)
        return Record({"D1/2'01", "T-10.00", "PShell Oil", "SAuto:Fuel", "$-4.00", "SRepairs", "$-5.00"});   // 9, not 10
    if (n % 83 == 0) return Record({"D1/2/01", amount, "PAsk " + std::to_string(n), "LRepairs"});
    if (n % 79 == 0) return Record({"D1/2/01", amount, "PAsk Ignore " + std::to_string(n), "LRepairs"});
    if (n % 7 == 0)
        return Record({"D3/4'99", "T-12.00", "PTEXACO", "MFuel\tand oil", "N" + std::to_string(n), "CX",
                       "AOne Street", "ATown", "SAuto:Fuel", "EGas", "$-7.00", "SRepairs", "$-5.00"});
    return Record({"D1/" + std::to_string(n % 28 + 1) + "/98", amount, "PCorner Hardware", "LRepairs", "Mnote"});
}

std::string MixedFile(int records, int from = 1) {
    std::string qif = "!Type:CCard\n";
    for (int n = from; n < from + records; ++n) qif += Mixed(n);
    return qif;
}

struct Case {
    const char* what;
    std::string qif;
    RunOptions options;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"records of every kind, problems among questions", MixedFile(3000), {}});
    cases.push_back({"a watcher that leaves some out", MixedFile(2500), {true, {1, 2, 600, 1023, 1024, 2499}}});
    cases.push_back({"an invalid line after many records", MixedFile(2600) + "Xwhat is this\n" + MixedFile(10), {}});
    cases.push_back({"cancelled at a question in the middle",
                     MixedFile(1800) + Record({"D1/1/01", "T-1.00", "PAsk Stop", "LRepairs"}) + MixedFile(900), {}});
    std::string sections = "!Account\nNVisa Card\nTCCard\n^\n!Type:Bank\n" + Record({"D1/1/01", "T5.00", "PBank one"}) +
                           MixedFile(1200) + "!Type:Bank\n" + Record({"D1/1/01", "T5.00", "XBank two"}) +
                           "!Type:Memorized\n" + Record({"KC", "PSome"}) + MixedFile(1300, 5000) + "!Type:Cat\n";
    cases.push_back({"sections passed over between credit-card ones", sections, {true, {}}});
    // A record far larger than a batch, with a problem, among small ones.
    std::string huge = MixedFile(700) + Record({"D1/2/98", "T1,2,3", "PCorner Hardware", "LRepairs",
                                                "M" + std::string(3u << 20, 'x')}) +
                       MixedFile(700, 701);
    cases.push_back({"a record of a few megabytes", huge, {}});
    cases.push_back({"no final line end", MixedFile(40) + "D1/1/01\nT-1.00\nPCorner Hardware\nLRepairs\n^", {}});
    std::string crlf;
    for (char c : MixedFile(1500)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cases.push_back({"CR LF line ends", crlf, {}});
    return cases;
}

TEST(RecordPipeline, SameOutputAndEventsAsOneThread) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const Outcome one = Convert(Mode::OneThread, c.qif, c.options);
        EXPECT_FALSE(one.log.empty());
        for (Mode mode : kThreaded) {
            SCOPED_TRACE(Name(mode));
            ExpectSame(Convert(mode, c.qif, c.options), one);
        }
    }
}

TEST(RecordPipeline, TheCasesStopWhereTheySay) {
    // The comparison above means something only if the runs do what their names say.
    const std::vector<Case> cases = Cases();
    const Outcome mixed = Convert(Mode::FromTheStart, cases[0].qif);
    EXPECT_TRUE(mixed.result);
    EXPECT_GT(mixed.problems, 40);
    EXPECT_EQ(mixed.read, 3000);
    const Outcome invalid = Convert(Mode::FromTheStart, cases[2].qif);
    EXPECT_FALSE(invalid.result);
    EXPECT_EQ(invalid.read, 2600);
    EXPECT_NE(invalid.log.back().find(CQifConverter::kReasonInvalidInput), std::string::npos) << invalid.log.back();
    const Outcome cancelled = Convert(Mode::AfterAFew, cases[3].qif);
    EXPECT_FALSE(cancelled.result);
    EXPECT_EQ(cancelled.read, 1801);
    EXPECT_EQ(cancelled.total, 2701);
    // The record of a few megabytes holds an amount QuickBooks does not read:
    // it is reported like any other, though its lines outgrow the kept room.
    const Outcome huge = Convert(Mode::OneThread, cases[5].qif);
    EXPECT_NE(std::find_if(huge.log.begin(), huge.log.end(),
                           [](const std::string& event) { return event.rfind("problem 701 ", 0) == 0; }),
              huge.log.end());
}

TEST(RecordPipeline, QuestionsComeAfterEverythingBeforeThemWasReported) {
    const Outcome run = Convert(Mode::FromTheStart, MixedFile(2000), {true, {}});
    // Before each question: the written, problem and progress events of every earlier record.
    int lastProgress = 0;
    int questions = 0;
    for (const std::string& event : run.log) {
        if (event.rfind("progress ", 0) == 0) lastProgress = std::stoi(event.substr(9));
        if (event.rfind("asked about Ask ", 0) == 0) {
            ++questions;
            const size_t digits = event.find_first_of("0123456789");
            ASSERT_NE(digits, std::string::npos) << event;
            EXPECT_EQ(lastProgress, std::stoi(event.substr(digits)) - 1) << event;
        }
    }
    EXPECT_GT(questions, 40);
}

TEST(RecordPipeline, AFailedWriteStopsTheRunWithNoQuestionAfterIt) {
    // The disk fills during the first batches of records, whose writes fail
    // before the first question; as on one thread, a failure that no write
    // has met yet (lines still held in a buffer) cannot stop a question.
    std::string qif = "!Type:CCard\n";
    for (int n = 1; n <= 3000; ++n)
        qif += n % 1500 == 0 ? harness::PromptedRecord("Ask " + std::to_string(n)) : harness::GoodRecord(n);
    const std::vector<long long> budgets = {0, 1000, 50000};
    for (Mode mode : kThreaded) {
        for (long long budget : budgets) {
            SCOPED_TRACE(std::string(Name(mode)) + ", bytes " + std::to_string(budget));
            const Outcome run = Convert(mode, qif, {false, {}, budget});
            EXPECT_FALSE(run.error.empty());
            ASSERT_FALSE(run.log.empty());
            EXPECT_EQ(run.log.back(), "error " + std::to_string(ENOSPC));
            for (const std::string& event : run.log) EXPECT_NE(event.rfind("asked", 0), 0u) << event;
            EXPECT_LT(run.read, 1500);
        }
    }
}

TEST(RecordPipeline, ALaterFailedWriteStillReportsWhatCameBefore) {
    // A failure after a question: the question and the reports before it stay, nothing after.
    std::string qif = "!Type:CCard\n";
    for (int n = 1; n <= 4000; ++n)
        qif += n == 100 ? harness::PromptedRecord("Ask 100") : harness::GoodRecord(n);
    const Outcome run = Convert(Mode::FromTheStart, qif, {false, {}, 400000});
    EXPECT_FALSE(run.error.empty());
    ASSERT_GE(run.log.size(), 101u);
    EXPECT_EQ(run.log[98], "progress 99/4000");
    EXPECT_EQ(run.log[99], "asked about Ask 100");
    EXPECT_EQ(run.log.back(), "error " + std::to_string(ENOSPC));
    // How far the run read before the failure came back is the threads' affair.
    EXPECT_LT(run.log.size(), 4000u);
}

TEST(RecordPipeline, RealFilesGiveTheSameOutput) {
    const char* const files[] = {"jgnash_bank1-ccard.qif", "moneyguru_credit-card.qif",
                                 "moneyguru_quicken-split-duplicate.qif", "finance-qif_test.qif",
                                 "gnucash_abc-all.qif", "csv2ofx_default-w-splits.qif", "qifparse_file.qif",
                                 "quiffen_test.qif", "oca_test-qif-dmy.qif"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        REAL_FIXTURE_OR_SKIP(path, file);
        const std::string qif = testsupport::ReadFile(path);
        const Outcome one = Convert(Mode::OneThread, qif, {true, {}});
        for (Mode mode : kThreaded) {
            SCOPED_TRACE(Name(mode));
            ExpectSame(Convert(mode, qif, {true, {}}), one);
        }
    }
}

}  // namespace

#if VELTRANE_HAVE_LEDGER
// The duplicate guard digests the written records on the formatters' threads
// when the run has them: the ledger must come out as a one-thread run leaves
// it, so that converting the file again finds exactly what was written.
TEST(RecordPipeline, TheLedgerHoldsWhatWasWrittenOnAnyThread) {
    const std::string qif = MixedFile(3000);
    for (Mode mode : {Mode::OneThread, Mode::FromTheStart, Mode::AfterAFew}) {
        SCOPED_TRACE(Name(mode));
        Harness h;
        Events events;
        h.runner.SetDefault(Answer(events));
        const CString ledger = h.dir.file("ledger.sqlite");
        std::vector<int> written;
        {
            ScopedThreshold threshold(mode);
            class Recorder : public IRecordWatcher {
            public:
                Recorder(IRecordWatcher& guard, std::vector<int>& written) : guard_(guard), written_(written) {}
                void Scanned(const CQifTransaction& r, int n) override { guard_.Scanned(r, n); }
                bool WantsScan() const override { return guard_.WantsScan(); }
                bool ScanEnded() override { return guard_.ScanEnded(); }
                bool LeavesOut(const CQifTransaction& r, int n) override { return guard_.LeavesOut(r, n); }
                void Written(const CQifTransaction& r, int n) override {
                    written_.push_back(n);
                    guard_.Written(r, n);
                }
                void PrepareWritten(const CQifTransaction& r, CPreparedWrite& p) const override { guard_.PrepareWritten(r, p); }
                void WrittenPrepared(const CQifTransaction& r, int n, const CPreparedWrite& p) override {
                    written_.push_back(n);
                    guard_.WrittenPrepared(r, n, p);
                }

            private:
                IRecordWatcher& guard_;
                std::vector<int>& written_;
            };
            CDuplicateGuard guard(
                ledger, [](const std::vector<CRecordPrint>&) { return CDuplicateGuard::Decision::ConvertAll; },
                [](const CString& problem) { ADD_FAILURE() << problem; });
            ASSERT_TRUE(guard.Begin("Visa Card"));
            Recorder recorder(*guard.Watcher(), written);
            h.run->SetRecordWatcher(&recorder);
            ASSERT_TRUE(h.Convert(qif) || h.run->GetIgnoredCount() > 0);
            ASSERT_TRUE(guard.RecordWritten(h.outputPath()));
        }
        ASSERT_GT(written.size(), 2900u);

        // Again, on one thread: every written record, and only those, was converted before.
        std::vector<int> held;
        CDuplicateGuard again(
            ledger,
            [&held](const std::vector<CRecordPrint>& duplicates) {
                for (const CRecordPrint& d : duplicates) held.push_back(d.recordNumber);
                return CDuplicateGuard::Decision::Stop;
            },
            [](const CString& problem) { ADD_FAILURE() << problem; });
        ASSERT_TRUE(again.Begin("Visa Card"));
        h.NewRun().SetRecordWatcher(again.Watcher());
        EXPECT_FALSE(h.Convert(qif));
        EXPECT_EQ(held, written);
    }
}
#endif
