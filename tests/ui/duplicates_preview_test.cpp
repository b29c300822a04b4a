// The window's duplicate question, its Forget Converted Transactions command
// and its Preview, answered by the scripted runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/list_ctrl.h"
#include "main_window_fixture.h"
#include "ui/duplicates_dlg.h"
#include "ui/preview_dlg.h"

namespace {

using namespace mainwindow;

// Both records resolve by themselves: no selection dialog.
const char* const kExactQif =
    "!Type:CCard\n"
    "D01/03/2024\nT-12.50\nPStaples\nLOffice Supplies\n^\n"
    "D01/04/2024\nT-8.00\nPCorner Deli\nLMeals\n^\n";
// This has no !Type line, so it can be appended to kExactQif as a third record. It shares payee
// and category with the first record but differs in date and amount, so the ledger doesn't take it
// for one converted before.
const char* const kNewRecord = "D01/09/2024\nT-30.00\nPStaples\nLOffice Supplies\n^\n";

// Counts the lines that begin with TRNS and a tab. The newline in the pattern keeps the !TRNS
// heading out, since there an exclamation mark follows the newline. For the same reason a TRNS
// line at the very start of the text would not be counted.
size_t Transactions(const std::string& iif) {
    size_t n = 0;
    for (size_t at = iif.find("\nTRNS\t"); at != std::string::npos; at = iif.find("\nTRNS\t", at + 1)) ++n;
    return n;
}

// Gives the tests an input whose two records need no selection dialog, so a dialog that opens over
// the main window comes from the feature under test.
class WindowDuplicates : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        NotFirstUse();
        WriteFile(inputFile, kExactQif);
    }
    // The tests remove, overwrite and look for the ledger behind the program's back. This name has
    // to match the one the program uses, or removing the file would not reset anything.
    std::string Ledger() const { return profileDir.file("veltrane.ledger.sqlite"); }
    // Fills in the window without starting a conversion, so Preview and the Forget command can use
    // it too. The card is found by its text, not by a fixed position. The ASSERT leaves just this
    // helper: with no such card, the failure is recorded and the caller still goes on to its
    // click.
    void FillIn(CConverterDlg& w, const std::string& input, const std::string& output) {
        w.UserType(IDC_CV_EXPORT_FILE, CString(exportFile));
        w.UserType(IDC_CV_INPUT_FILE, CString(input));
        w.UserType(IDC_CV_OUTPUT_FILE, CString(output));
        const std::vector<CString> cards = ComboItems(w, IDC_CV_CREDIT_CARD);
        const auto visa = std::find(cards.begin(), cards.end(), CString("Visa Card"));
        ASSERT_NE(visa, cards.end());
        w.UserPickComboItem(IDC_CV_CREDIT_CARD, static_cast<int>(visa - cards.begin()));
    }
    // A conversion of the input into a new output file.
    void Convert(CConverterDlg& w, const std::string& input, const std::string& output) {
        FillIn(w, input, output);
        w.UserClick(IDC_CV_CONVERT);
    }
};

// Each case converts two records, then a file with the same two and a new one, and answers the
// question the second run raises. The first run must raise none, because the single script queued
// is meant for the second.
TEST_F(WindowDuplicates, TheQuestionNamesThemAndItsAnswerDecides) {
    const std::string again = work.file("again.qif");
    WriteFile(again, std::string(kExactQif) + kNewRecord);
    struct Case {
        const char* what;
        CScriptedRunner::Script answer;
        size_t written;   // 0: the run stopped and wrote nothing
    };
    // The second file holds 3 transactions, 2 of them converted before. Converting all writes 3,
    // leaving them out writes 3 - 2 = 1, and both ways of cancelling write none.
    const Case cases[] = {
        {"convert all", [](CDialog& d) { d.UserClick(CDuplicatesDlg::IDC_DUP_CONVERT_ALL); }, 3},
        {"leave them out", [](CDialog& d) { d.UserClick(CDuplicatesDlg::IDC_DUP_LEAVE_OUT); }, 1},
        {"Enter takes the default, leave them out", [](CDialog& d) { d.UserEnter(); }, 1},
        {"cancel", [](CDialog& d) { d.UserClick(IDCANCEL); }, 0},
        {"Escape", [](CDialog& d) { d.UserEscape(); }, 0},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the records of the case before would still be in the ledger and the first
        // conversion would already ask.
        std::filesystem::remove(Ledger());
        const std::string first = work.file("first-" + std::to_string(run) + ".iif");
        // The number goes up here, after both names of the case have used it. New names for each
        // case mean that no output file exists yet when it is converted.
        const std::string second = work.file("second-" + std::to_string(run++) + ".iif");
        CString text;
        std::vector<CString> listed;
        WithWindow([&](CConverterDlg& w) {
            Convert(w, inputFile, first);
            // Drops the success box of the first conversion, so the checks below see just the
            // boxes of the second.
            boxes.Clear();
            Convert(w, again, second);
        }, {[&](CDialog& d) {
                // The controls are read before the answer is given, because the answer closes the
                // dialog.
                text = d.GetDlgItem(CDuplicatesDlg::IDC_DUP_TEXT)->GetWindowText();
                listed = d.Item<CListBox>(CDuplicatesDlg::IDC_DUP_LIST).Items();
                c.answer(d);
            }});
        EXPECT_EQ(dialogs.opened.back(), unsigned{IDD_DUPLICATES});
        EXPECT_EQ(text.find("2 transactions of this input file were converted before."), 0u) << text;
        EXPECT_EQ(listed, (std::vector<CString>{"transaction 1: 01/03/2024, -12.50, Staples",
                                                "transaction 2: 01/04/2024, -8.00, Corner Deli"}));
        if (c.written == 0) {
            EXPECT_TRUE(boxes.Ids().empty());
            EXPECT_FALSE(std::filesystem::exists(second));
        } else {
            EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_SUCCESS}));
            const std::string out = ReadFile(second);
            EXPECT_EQ(Transactions(out), c.written) << out;
            // The new record must be written whether the repeated ones are converted or left out.
            EXPECT_NE(out.find("01/09/2024"), std::string::npos);
        }
        // What the second run wrote is recorded, and nothing of a run that stopped.
        long long held = 0;
        CString problem;
        ASSERT_TRUE(CountConverted(CString(Ledger()), "VISA CARD", held, problem)) << problem;
        // The first run recorded 2. Converting all adds 3 and gives 5, so a transaction converted
        // again is counted again. Leaving them out gives 2 + 1 = 3, and a cancelled run leaves the
        // 2 as they were.
        EXPECT_EQ(held, static_cast<long long>(2 + c.written));
    }
}

TEST_F(WindowDuplicates, ManyAreCountedAndTheFirstFewListed) {
    std::string many = "!Type:CCard\n";
    // Eight dates make eight different transactions. The day must stay below 10, since a single
    // zero is put before it.
    for (int day = 1; day <= 8; ++day)
        many += "D02/0" + std::to_string(day) + "/2024\nT-1.00\nPStaples\nLOffice Supplies\n^\n";
    WriteFile(inputFile, many);
    std::vector<CString> listed;
    WithWindow([&](CConverterDlg& w) {
        Convert(w, inputFile, work.file("one.iif"));
        Convert(w, inputFile, work.file("two.iif"));
    }, {[&](CDialog& d) {
            EXPECT_EQ(d.GetDlgItem(CDuplicatesDlg::IDC_DUP_TEXT)->GetWindowText().find("8 transactions"), 0u);
            listed = d.Item<CListBox>(CDuplicatesDlg::IDC_DUP_LIST).Items();
            d.UserClick(IDCANCEL);
        }});
    // One line more than kListed: the extra line counts the rest. Of 8 transactions the list names
    // 5, which leaves the 3 of the last line.
    ASSERT_EQ(listed.size(), CDuplicatesDlg::kListed + 1);
    EXPECT_EQ(listed.front(), "transaction 1: 02/01/2024, -1.00, Staples");
    EXPECT_EQ(listed.back(), "... and 3 more");
}

TEST_F(WindowDuplicates, ADamagedLedgerIsSaidOnceAndTheConversionGoesOn) {
    WriteFile(Ledger(), "not a database at all, and longer than its header would be......................");
    // No script is passed, since a ledger that cannot be read has no earlier conversions to ask
    // about.
    WithWindow([&](CConverterDlg& w) { Convert(w, inputFile, outputFile); });
    ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_LEDGER_UNUSABLE, IDS_SUCCESS}));
    EXPECT_NE(boxes.Boxes()[0].text.find("is damaged"), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_EQ(Transactions(ReadFile(outputFile)), 2u);
    bool aside = false;
    // The damaged file is kept under a new name. Just the start of that name is compared, because
    // what follows "damaged-" is not fixed here; rfind from position 0 is a test for a prefix.
    for (const auto& e : std::filesystem::directory_iterator(profileDir.path()))
        aside = aside || e.path().filename().string().rfind("veltrane.ledger.sqlite.damaged-", 0) == 0;
    EXPECT_TRUE(aside);
}

TEST_F(WindowDuplicates, ForgetConvertedTransactionsAsksAndSaysHowMany) {
    WithWindow([&](CConverterDlg& w) {
        w.UserMenu(ID_FORGET_CONVERTED);   // no card chosen
        FillIn(w, inputFile, outputFile);
        w.UserMenu(ID_FORGET_CONVERTED);   // nothing converted yet
        w.UserClick(IDC_CV_CONVERT);
        w.UserMenu(ID_FORGET_CONVERTED);   // answered No
        // Queued right before the command it is meant for, so that no earlier box can use it up.
        boxes.QueueAnswer(IDYES);
        w.UserMenu(ID_FORGET_CONVERTED);
        Convert(w, inputFile, work.file("again.iif"));   // no question now
    });
    // In order: no card, nothing converted, the conversion, the question answered No, the question
    // answered Yes with its result, and the second conversion.
    EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{IDS_FORGET_NO_CARD, IDS_FORGET_NONE, IDS_SUCCESS, IDS_FORGET_CONFIRM,
                                                  IDS_FORGET_CONFIRM, IDS_FORGET_DONE, IDS_SUCCESS}));
    const auto& b = boxes.Boxes();
    EXPECT_EQ(b[3].text.find("Forget the 2 converted transactions of Visa Card?"), 0u) << b[3].text;
    EXPECT_EQ(b[3].style, unsigned{STYLE_WARN_QUESTION});
    // The text carries the count, so an equal text shows that there were still 2 to forget after
    // the No.
    EXPECT_EQ(b[4].text, b[3].text);   // No removed nothing
    EXPECT_EQ(b[5].text.find("Removed 2 converted transactions of Visa Card."), 0u) << b[5].text;
    // The last conversion repeats the first input. With its records forgotten, no duplicate
    // question opens over the main window.
    EXPECT_EQ(dialogs.opened, (std::vector<unsigned>{IDD_CONVERTER_DIALOG}));
}

// ---- Preview -------------------------------------------------------------------------------

class WindowPreview : public WindowDuplicates {
protected:
    // The rows the preview shows, cell by cell, and its summary.
    struct Shown {
        std::vector<CListCtrl::Row> rows;
        CString summary;
        // Neither a column nor the -1 of an unsorted list, so a value that was not filled in
        // cannot pass a check.
        int sortColumn = -2;
        bool ascending = false;
    };
    // Takes a copy of what the dialog shows, so that a later click on a column does not change an
    // earlier snapshot.
    static Shown Read(CDialog& d) {
        const auto& list = d.Item<CListCtrl>(CPreviewDlg::IDC_PV_LIST);
        return {list.Rows(), d.GetDlgItem(CPreviewDlg::IDC_PV_SUMMARY)->GetWindowText(), list.SortColumn(),
                list.SortAscending()};
    }
};

TEST_F(WindowPreview, ItShowsHowEachTextResolvesAndSortsByAnyColumn) {
    // Staples twice, a payee without a guess, and a category of the memo,
    // guessed by what the first record teaches the run.
    WriteFile(inputFile, std::string(kQif) + "D01/07/2024\nT-3.00\nPStaples\nMToner 12 pack\n^\n");
    std::vector<Shown> seen;
    WithWindow([&](CConverterDlg& w) {
        FillIn(w, inputFile, outputFile);
        w.UserClick(IDC_CV_PREVIEW);
    }, {[&](CDialog& d) {
            auto& list = d.Item<CListCtrl>(CPreviewDlg::IDC_PV_LIST);
            seen.push_back(Read(d));
            // The first click on the count column sorts downwards and the second turns the order
            // round; the click on another column then starts a new sort.
            list.UserClickColumn(CPreviewDlg::kCount);
            seen.push_back(Read(d));
            list.UserClickColumn(CPreviewDlg::kCount);
            seen.push_back(Read(d));
            list.UserClickColumn(CPreviewDlg::kHow);
            seen.push_back(Read(d));
            d.UserClick(IDCANCEL);
        }});
    ASSERT_EQ(seen.size(), 4u);
    using R = CListCtrl::Row;
    const R staples{"Payee", "Staples", "2", "Staples", "exact"};
    const R deli{"Payee", "Deli on the Corner", "1", "", "would ask"};
    const R office{"Category", "Office Supplies", "1", "Office Supplies", "exact"};
    const R lunch{"Category", "Lunch", "1", "", "would ask"};
    // The number 12 is dropped from the memo "Toner 12 pack" and the spaces on both sides of it
    // stay, hence the two spaces here.
    const R toner{"Category", "Toner  pack", "1", "Office Supplies", "guess"};
    EXPECT_EQ(seen[0].rows, (std::vector<R>{staples, deli, office, lunch, toner}));
    EXPECT_EQ(seen[0].sortColumn, -1);
    EXPECT_EQ(seen[0].summary,
              "3 transactions: 1 without a question, 1 with a best guess for both names, 1 that needs a choice.\n"
              "Converted before: 0.");
    // The largest count first, then the other way; equal keys in the file's order.
    EXPECT_EQ(seen[1].rows, (std::vector<R>{staples, deli, office, lunch, toner}));
    EXPECT_EQ(seen[1].sortColumn, CPreviewDlg::kCount);
    EXPECT_FALSE(seen[1].ascending);
    // Turning the order round does not reverse the rows. Staples, with a count of 2, goes last,
    // while the four rows with a count of 1 keep the file's order.
    EXPECT_EQ(seen[2].rows, (std::vector<R>{deli, office, lunch, toner, staples}));
    EXPECT_TRUE(seen[2].ascending);
    EXPECT_EQ(seen[3].rows, (std::vector<R>{staples, office, toner, deli, lunch}));
    EXPECT_EQ(seen[3].sortColumn, CPreviewDlg::kHow);
    // Nothing was converted, asked, learned or recorded.
    EXPECT_EQ(dialogs.opened, (std::vector<unsigned>{IDD_CONVERTER_DIALOG, IDD_PREVIEW}));
    EXPECT_TRUE(boxes.Ids().empty());
    EXPECT_FALSE(std::filesystem::exists(outputFile));
    EXPECT_FALSE(std::filesystem::exists(Ledger()));
    // The run's guess from its first record served the preview alone and did not reach the
    // profile.
    EXPECT_EQ(Profile("AutoAssocation0"), "<absent>");
}

TEST_F(WindowPreview, ItNeedsTheListsTheInputAndTheCard) {
    struct Case {
        const char* what;
        std::string exportFile, input;
        bool card;
        unsigned box;
    };
    // The first case lacks a card as well, yet the box must be about the export file, so that
    // check comes before the one for the card.
    const Case cases[] = {
        {"no export file", "", inputFile, false, IDS_INVALID_EXPORT},
        {"no input file", exportFile, "", true, IDS_SPECIFY_INPUT},
        {"no card", exportFile, inputFile, false, IDS_PREVIEW_NO_CARD},
        {"a missing input file", exportFile, work.file("missing.qif"), true, IDS_NO_INPUT_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        WithWindow([&](CConverterDlg& w) {
            w.UserType(IDC_CV_EXPORT_FILE, CString(c.exportFile));
            w.UserType(IDC_CV_INPUT_FILE, CString(c.input));
            if (c.card) w.UserPickComboItem(IDC_CV_CREDIT_CARD, 0);
            w.UserClick(IDC_CV_PREVIEW);
        });
        EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{c.box});
    }
    // The list of opened dialogs is not cleared between cases, so this one check covers all four.
    EXPECT_EQ(std::count(dialogs.opened.begin(), dialogs.opened.end(), unsigned{IDD_PREVIEW}), 0);
}

}  // namespace
