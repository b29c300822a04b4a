// Whole runs on the temporary file: the checks before reading, counting,
// sections, the ways a run ends and the message that says why.
#include <dirent.h>

#include "engine/conversion_harness.h"
#include "engine/record_watcher.h"

using harness::Choice;
using harness::GoodRecord;
using harness::Harness;
using harness::PromptedRecord;
using harness::Record;

namespace {

// The whole output of a run that writes no record: three header lines, each ended by CR LF. A
// written record adds three more lines below them, which is why the tests here expect six body
// lines for two records and twelve for four.
const std::string kHeaderOnly =
    "!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\tTO PRINT\tADDR1\tADDR2\tADDR3\r\n"
    "!SPL\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\tQNTY\tPRICE\tINVITEM\tPAYMETH\r\n"
    "!ENDTRNS\r\n";

// The text is a fixed opening, the reason held by the run, and the F1 line after a blank line. The
// reason ends its sentences with two spaces between them, and the comparison is exact, so spacing
// counts.
const char* const kInvalidText =
    "Could not import one or more transactions because the input file contains invalid information.  No output "
    "will be generated.\n\n(Press F1 for Help.)";
const char* const kCancelText =
    "Could not import one or more transactions because you cancelled the process.  No output file was "
    "written.\n\n(Press F1 for Help.)";

// Ignored records share the string id 57677 with failed runs, so the text and the result of
// Convert are what tell the two endings apart. For n = 3 the sentence reads "because you ignored 3
// of them".
std::string IgnoredText(int n) {
    return "Could not import one or more transactions because you ignored " + std::to_string(n) +
           " of them.  The rest of the transactions were processed successfully.\n\n(Press F1 for Help.)";
}

// The one box a run showed, as error box with the messages topic.
void ExpectOneErrorBox(const Harness& h, unsigned id, const std::string& text) {
    // The size is asserted first because Boxes()[0] must not be read from an empty list. A failed
    // assertion leaves this helper but not the test that called it.
    ASSERT_EQ(h.boxes.Boxes().size(), 1u) << "boxes shown";
    const auto& box = h.boxes.Boxes()[0];
    EXPECT_EQ(box.stringId, id);
    EXPECT_EQ(box.style, 48u);
    EXPECT_EQ(box.helpContext, 2001u);
    EXPECT_EQ(box.text, text);
}

// Counts the entries of the process's descriptor folder. The figure includes "." and ".." and the
// descriptor opendir itself holds, so it means something only when compared with another call made
// the same way.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Uses a bare converter and not the harness, so the values seen are those of the constructor. Of
// the three flags, the expense-only one starts as true.
TEST(ConversionRun, ANewRunObjectStartsEmpty) {
    CQifConverter run;
    EXPECT_EQ(run.GetReadCount(), 0);
    EXPECT_EQ(run.GetWrittenCount(), 0);
    EXPECT_EQ(run.GetTotalCount(), 0);
    EXPECT_TRUE(run.GetShowExpenseOnly());
    EXPECT_FALSE(run.GetAssociateAccount());
    EXPECT_FALSE(run.GetAssociatePayee());
    EXPECT_FALSE(run.HasLists());
    EXPECT_EQ(run.GetInputFile(), "");
    EXPECT_EQ(run.GetOutputFile(), "");
    EXPECT_EQ(run.GetCreditCardAccount(), "");
}

// Most rows break more than one condition, so the box that appears tells which check came first.
// In the second row the output cannot be written, the account is empty and the lists are absent,
// yet 57674 is expected and not 57675 or 57676.
TEST(ConversionRun, ChecksBeforeReadingComeInTheirOrderAndEachFailsTheRun) {
    struct Case {
        const char* what;
        bool inputExists;
        bool outputFolderExists;
        const char* account;
        bool lists;
        unsigned id;
        const char* text;
    };
    const Case cases[] = {
        {"input missing, account empty", false, true, "", true, 57673,
         "Could not find input file\n\n(Press F1 for Help.)"},
        {"output cannot be written, account empty", true, false, "", false, 57674,
         "Could not open output file for writing\n\n(Press F1 for Help.)"},
        {"account empty, no lists", true, true, "", false, 57675,
         "Please specify an account to assign to all imported values.\n\n(Press F1 for Help.)"},
        {"no lists", true, true, "Visa Card", false, 57676,
         "Could not load given Quickbooks\xC2\xAE Export File.  It may be in an invalid format.\n\n"
         "(Press F1 for Help.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness for each row gives each run an empty box list; a box kept from the row
        // before would break the count of one.
        Harness h;
        CQifConverter run;
        run.SetInputFile(c.inputExists ? h.inputPath() : h.dir.file("missing.qif"));
        run.SetOutputFile(c.outputFolderExists ? h.outputPath() : h.dir.file("no/such/folder/out.iif"));
        run.SetCreditCardAccount(c.account);
        if (c.lists) {
            run.SetQuickBooksLists(h.lists);
            run.SetAssociationLists(*h.autoAccount, *h.autoPayee, *h.autoAssociation);
        }
        // The input is written for every row, the first included, but that row's run points at
        // missing.qif, which nobody creates.
        testsupport::WriteFile(h.inputPath(), GoodRecord(1));
        EXPECT_FALSE(run.Convert());
        ExpectOneErrorBox(h, c.id, c.text);
        EXPECT_EQ(run.GetWrittenCount(), 0);
    }
}

TEST(ConversionRun, AnInputWithoutRecordsGivesOnlyTheHeaderLines) {
    // The third and fifth inputs hold field lines but no "^" line. Fields without an end-of-record
    // line make no record: they are not counted, not written and not treated as an error.
    const char* const inputs[] = {"", "\n\n  \t\n", "PCorner Hardware\nLRepairs\nT-1.00\n", "!Type:CCard\n",
                                  "!Type:Bank\nD1/1/01\n"};
    for (const char* input : inputs) {
        Harness h;
        EXPECT_TRUE(h.Convert(input)) << input;
        EXPECT_EQ(h.Output(), kHeaderOnly);
        EXPECT_EQ(h.run->GetReadCount(), 0);
        EXPECT_EQ(h.run->GetWrittenCount(), 0);
        EXPECT_TRUE(h.boxes.Boxes().empty());
        EXPECT_TRUE(h.runner.opened.empty());
    }
}

TEST(ConversionRun, OtherSectionsAreCountedButNotWritten) {
    Harness h;
    // The seven records are one before any header, two under Bank, one each under Invst and
    // Account, one under CCard and one under Memorized. Those before any header and under CCard
    // are written, giving two records and 2 x 3 = 6 body lines.
    const std::string input = GoodRecord(1) +   // before any header: a credit-card record
                              "!Type:Bank\n" + Record({"D1/1/01", "T-1", "PNobody known", "LNowhere"}) +
                              Record({"PNobody either"}) + "!Type:Invst\nYSecurity\nQ10\nI1.5\n^\n" +
                              "!Account\nNVisa\nTCCard\nB0.00\n^\n!Type:CCard\n" + GoodRecord(2) +
                              "!Type:Memorized\nKC\n^\n";
    EXPECT_TRUE(h.Convert(input));
    EXPECT_EQ(h.run->GetTotalCount(), 7);
    EXPECT_EQ(h.run->GetReadCount(), 7);
    EXPECT_EQ(h.run->GetWrittenCount(), 2);
    EXPECT_EQ(h.Body().size(), 6u);
    EXPECT_TRUE(h.runner.opened.empty()) << "no record of another section is prompted";
    EXPECT_TRUE(h.boxes.Boxes().empty());
}

TEST(ConversionRun, ProgressIsReportedOncePerRecordOfEverySection) {
    Harness h;
    std::vector<std::pair<int, int>> calls;
    // The total is already 3 at the first call because the counting pass is over before the main
    // pass starts. The read count includes the record just dealt with, so the calls run from 1 to
    // 3 and not from 0 to 2.
    h.run->SetProgressCallback([&](int read, int total) { calls.emplace_back(read, total); });
    // Blank and field lines report nothing; skipped records count like written ones.
    EXPECT_TRUE(h.Convert("!Type:CCard\n" + GoodRecord(1) + "\n!Type:Bank\n" + Record({"PNobody"}) +
                          "!Type:CCard\n" + GoodRecord(2)));
    const std::vector<std::pair<int, int>> expected = {{1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(calls, expected);
}

TEST(ConversionRun, ThePrePassCountsEveryEndOfRecordLine) {
    Harness h;
    // "^^" ends a record too; a "^" after blanks is no end-of-record line.
    EXPECT_TRUE(h.Convert("!Type:Bank\n^\n^^\n  \n^ text\n!Type:Cat\n^\n"));
    EXPECT_EQ(h.run->GetTotalCount(), 4);
    EXPECT_EQ(h.run->GetReadCount(), 4);
    // Two lines start with "^" in the first column, one near the top and one at the end, so the
    // total is 2. The main pass stops between them, which leaves the read count at 1.
    Harness bad;
    EXPECT_FALSE(bad.Convert("!Type:Bank\n^\n ^\n!Type:CCard\n ^\n^\n"));
    EXPECT_EQ(bad.run->GetTotalCount(), 2) << "the pre-pass reads to the end whatever the lines hold";
    EXPECT_EQ(bad.run->GetReadCount(), 1);
}

TEST(ConversionRun, AnInvalidLineAfterFiftyGoodRecordsFailsTheRun) {
    Harness h;
    std::string input = "!Type:CCard\n";
    for (int i = 1; i <= 50; ++i) input += GoodRecord(i);
    // The total of 52 is the 50 records before the bad line, the good one after it and the one
    // with an unknown payee. That last record would open a prompt if it were reached, so an empty
    // list of opened dialogs shows the main pass stopped.
    input += "Xnot a QIF line\n" + GoodRecord(51) + PromptedRecord("Unknown payee");
    EXPECT_FALSE(h.Convert(input));
    EXPECT_EQ(h.run->GetWrittenCount(), 50);
    EXPECT_EQ(h.run->GetReadCount(), 50);
    EXPECT_EQ(h.run->GetTotalCount(), 52);
    EXPECT_TRUE(h.runner.opened.empty()) << "nothing after the invalid line is read";
    ExpectOneErrorBox(h, 57677, kInvalidText);
}

TEST(ConversionRun, ACancelAtTheThirdPromptEndsTheRun) {
    Harness h;
    // Answers are taken in the order they are queued, one for each prompt; the good records
    // between the prompts use none up.
    h.runner.Queue(harness::Choose({"Shell Oil", "Auto:Fuel"}));
    h.runner.Queue(harness::Choose({"TEXACO", "Auto:Fuel"}));
    h.runner.Queue(harness::Cancel());
    const std::string input = GoodRecord(1) + PromptedRecord("Gas one", "Gas") + PromptedRecord("Gas two", "Gas") +
                              GoodRecord(2) + PromptedRecord("Gas three", "Gas") + GoodRecord(3) +
                              PromptedRecord("Gas four", "Gas");
    EXPECT_FALSE(h.Convert(input));
    h.ExpectScriptsRan();
    EXPECT_EQ(h.runner.opened.size(), 3u);
    // Two good records and two answered ones come before the cancel, so 4 are written and the body
    // has 4 x 3 = 12 lines. The run leaves these lines in its own output file although it fails;
    // keeping them out of the user's file is the task of the command around it.
    EXPECT_EQ(h.run->GetWrittenCount(), 4);
    EXPECT_EQ(h.run->GetReadCount(), 5) << "the cancelled record was dealt with";
    EXPECT_EQ(h.Body().size(), 12u) << "nothing of the cancelled record is written";
    EXPECT_EQ(h.run->GetReason(), "you cancelled the process.  No output file was written.");
    ExpectOneErrorBox(h, 57677, kCancelText);
}

// The ignored count stays at 2 after the cancel, but the closing message has room for one reason
// and the cancel takes it. Record D comes after the cancel and gets no prompt, so three queued
// answers are enough.
TEST(ConversionRun, IgnoresFollowedByACancelReportOnlyTheCancel) {
    Harness h;
    h.runner.Queue(harness::Ignore());
    h.runner.Queue(harness::Ignore());
    h.runner.Queue(harness::Cancel());
    EXPECT_FALSE(h.Convert(PromptedRecord("A") + PromptedRecord("B") + GoodRecord(1) + PromptedRecord("C") +
                           PromptedRecord("D")));
    h.ExpectScriptsRan();
    EXPECT_EQ(h.run->GetIgnoredCount(), 2);
    EXPECT_EQ(h.run->GetWrittenCount(), 1);
    ExpectOneErrorBox(h, 57677, kCancelText);
}

TEST(ConversionRun, IgnoredRecordsAreReportedOnceAtTheEndAndTheRunSucceeds) {
    Harness h;
    std::vector<size_t> boxesAtPrompt;
    // The default answer serves each prompt and first notes how many boxes have been shown. Three
    // zeros prove that the report of ignored records waits for the end of the run.
    h.runner.SetDefault([&](CDialog& d) {
        boxesAtPrompt.push_back(h.boxes.Boxes().size());
        d.UserClick(IDC_SN_IGNORE);
    });
    EXPECT_TRUE(h.Convert(PromptedRecord("A") + GoodRecord(1) + PromptedRecord("B") + GoodRecord(2) +
                          PromptedRecord("C")));
    h.ExpectScriptsRan();
    EXPECT_EQ(boxesAtPrompt, (std::vector<size_t>{0, 0, 0}));
    EXPECT_EQ(h.run->GetIgnoredCount(), 3);
    EXPECT_EQ(h.run->GetReadCount(), 5);
    EXPECT_EQ(h.run->GetWrittenCount(), 2);
    EXPECT_EQ(h.Body().size(), 6u);
    ExpectOneErrorBox(h, 57677, IgnoredText(3));
    EXPECT_EQ(h.autoAssociation->GetCount(), 1) << "only the written vendor is paired";
}

TEST(ConversionRun, ThePromptShowsHowFarTheRunHasCome) {
    Harness h;
    std::vector<std::pair<int, int>> progress;
    h.runner.SetDefault([&](CDialog& d) {
        auto& dlg = harness::AsSelectDlg(d);
        // A prompt opens before its own record is counted. At A nothing has been read, hence {0,
        // 4}; at B the records behind it are A, the bank record and the good one, hence {3, 4}.
        progress.emplace_back(dlg.ReadCount, dlg.TotalCount);
        d.UserClick(IDC_SN_IGNORE);
    });
    EXPECT_TRUE(h.Convert(PromptedRecord("A") + "!Type:Bank\n^\n!Type:CCard\n" + GoodRecord(1) +
                          PromptedRecord("B")));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 4}, {3, 4}}));
}

// All three calls go to the same run object, so a counter or reason left from one call would show
// in the next. The second call ends with 2 read and 1 written, not with 5 and 4.
TEST(ConversionRun, CountersStartAnewWithEachCall) {
    Harness h;
    EXPECT_TRUE(h.Convert(GoodRecord(1) + GoodRecord(2) + GoodRecord(3)));
    EXPECT_EQ(h.run->GetWrittenCount(), 3);
    h.runner.Queue(harness::Ignore());
    EXPECT_TRUE(h.Convert(PromptedRecord("A") + GoodRecord(4)));
    EXPECT_EQ(h.run->GetTotalCount(), 2);
    EXPECT_EQ(h.run->GetReadCount(), 2);
    EXPECT_EQ(h.run->GetWrittenCount(), 1);
    EXPECT_EQ(h.run->GetIgnoredCount(), 1);
    // The second call left its report of an ignored record in the recorder. It is cleared here so
    // that the empty list asserted below speaks for the third call alone.
    h.boxes.Clear();
    EXPECT_TRUE(h.Convert(GoodRecord(5)));
    EXPECT_EQ(h.run->GetIgnoredCount(), 0);
    EXPECT_EQ(h.run->GetReason(), "");
    EXPECT_TRUE(h.boxes.Boxes().empty()) << "the earlier ignore is not reported again";
    EXPECT_EQ(h.Body().size(), 3u) << "the output was emptied first";
}

TEST(ConversionRun, LineEndsAndAByteOrderMarkDoNotChangeTheResult) {
    const std::string lf = "!Type:CCard\nD1/15/98\nT-45.20\nPCorner Hardware\nLRepairs\nMShelf\n^\n"
                           "D1/16/98\nT-3.00\nPShell Oil\nLAuto:Fuel\n^\n";
    // Builds the same text with another line end by replacing each "\n", so a variant differs from
    // the reference in nothing else.
    auto with = [&](const std::string& end) {
        std::string out;
        for (char c : lf) out += c == '\n' ? end : std::string(1, c);
        return out;
    };
    Harness reference;
    ASSERT_TRUE(reference.Convert(lf));
    const std::string expected = reference.Output();
    // Guards the comparison: if the reference run wrote no records, variants that also wrote none
    // would match it and the test would prove nothing.
    ASSERT_EQ(reference.Body().size(), 6u);
    const std::string bom = "\xEF\xBB\xBF";
    // The last variant drops the final line end, so the closing "^" is ended by the end of the
    // file and must still complete its record.
    const std::string variants[] = {with("\r\n"), with("\r"), bom + lf, bom + with("\r"), bom + with("\r\n"),
                                    lf.substr(0, lf.size() - 1)};
    for (const auto& input : variants) {
        Harness h;
        EXPECT_TRUE(h.Convert(input));
        EXPECT_EQ(h.Output(), expected);
        EXPECT_TRUE(h.boxes.Boxes().empty());
    }
}

TEST(ConversionRun, AFileErrorPropagatesAfterBothFilesWereClosed) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Harness h;
    // Enough records that writing fails in the middle of the run, not only
    // when the output is closed.
    std::string input;
    for (int i = 1; i <= 200; ++i) input += GoodRecord(i);
    testsupport::WriteFile(h.inputPath(), input);
    // The device can be opened for writing but each write to it fails for lack of space. The check
    // before reading therefore passes and the error arises while records are written.
    h.run->SetOutputFile("/dev/full");
    // Taken after the input has been written and just before the run, so that a file left open by
    // the exception would show as a higher count afterwards.
    const int before = OpenDescriptors();
    EXPECT_THROW(h.run->Convert(), CFileException);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(h.boxes.Boxes().empty()) << "the file error is the caller's to show";
}

// A watcher that needs no first reading gets none, and the run is the same:
// the counts, the records left to it and the output.
TEST(ConversionRun, AWatcherThatNeedsNoScanGetsOnlyTheMainPass) {
    // Records the number of each record it is told about, one list per callback. ScanEnded raises
    // its counter before comparing it, so it returns true at every call.
    struct Watcher : IRecordWatcher {
        bool wants = true;
        std::vector<int> scanned, asked, written;
        int scanEnded = 0;
        void Scanned(const CQifTransaction&, int n) override { scanned.push_back(n); }
        bool WantsScan() const override { return wants; }
        bool ScanEnded() override { return ++scanEnded > 0; }
        bool LeavesOut(const CQifTransaction&, int n) override {
            asked.push_back(n);
            // Record 2 is left to the watcher: it appears among those asked about but not among
            // those written.
            return n == 2;
        }
        void Written(const CQifTransaction&, int n) override { written.push_back(n); }
    };
    // Record 1 lies in a bank section. The watcher is not told of it, yet it takes a number, so
    // the credit-card records come as 2, 3 and 4.
    const std::string qif = "!Type:Bank\n" + GoodRecord(1) + "!Type:CCard\n" + GoodRecord(2) + GoodRecord(3) +
                            GoodRecord(4);
    std::string outputs[2];
    for (bool wants : {true, false}) {
        Harness h;
        Watcher watcher;
        watcher.wants = wants;
        h.run->SetRecordWatcher(&watcher);
        ASSERT_TRUE(h.Convert(qif));
        EXPECT_EQ(watcher.scanned, wants ? (std::vector<int>{2, 3, 4}) : std::vector<int>{});
        // The end of the scan is announced once in both rounds, even when the watcher wanted no
        // scan and was shown no records.
        EXPECT_EQ(watcher.scanEnded, 1);
        EXPECT_EQ(watcher.asked, (std::vector<int>{2, 3, 4}));
        EXPECT_EQ(watcher.written, (std::vector<int>{3, 4}));
        EXPECT_EQ(h.run->GetTotalCount(), 4);
        EXPECT_EQ(h.run->GetReadCount(), 4);
        // Four records are read; one is in the bank section and one is left to the watcher, so two
        // are written.
        EXPECT_EQ(h.run->GetWrittenCount(), 2);
        outputs[wants ? 0 : 1] = h.Output();
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
