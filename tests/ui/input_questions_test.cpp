// The main window's answers to what an OFX or CSV input leaves open, through
// the scripted runner: the statement choice, the CSV columns dialog with its
// date order and sign rule, and the question about rows that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/list_ctrl.h"
#include "engine/card_input.h"
#include "main_window_fixture.h"
#include "ui/csv_columns_dlg.h"
#include "ui/input_questions.h"
#include "ui/preview_dlg.h"
#include "ui/select_name_dlg.h"
#include "ui/statement_dlg.h"

namespace {

using namespace mainwindow;
using testsupport::HandFixture;
using D = CCsvColumnsDlg;

// Written to the output file before a conversion. If it is still there afterwards, the run has
// left the file alone.
const char* const kOldOutput = "the old output\r\n";

// Every payee of the inputs below is a vendor, so that the IIF names it.
const char* const kVendors =
    "VEND\tPayment\nVEND\tPayment - Thank You\nVEND\tMobil\nVEND\tAPL*ITUNES.COM/BILL\n"
    "VEND\tSome vendor/info|12345678909876543212345\nVEND\tAnother vendor|23456789098765432123456\n"
    "VEND\tSomeone|GBP 22,89|34567890987654321234567\nVEND\tMore info\nVEND\tPayment from Checking account\n"
    "VEND\tInterest Charge\n";

// Date, payee and amount of each TRNS line of an IIF file.
struct Written {
    // Compared as text exactly as the IIF has it, so the form of a date or an amount counts:
    // 1/5/2024 is not 01/05/2024.
    std::string date, payee, amount;
    bool operator==(const Written& o) const { return date == o.date && payee == o.payee && amount == o.amount; }
};
// Lets a failed comparison print the records. It stands in the namespace of Written so that the
// test library finds it through its argument.
std::ostream& operator<<(std::ostream& out, const Written& w) {
    return out << "{" << w.date << ", " << w.payee << ", " << w.amount << "}";
}

// Splits a line at its tabs and keeps empty cells, so positions match the heading: two tabs in a
// row give an empty cell between them. An empty line gives one empty cell, so the caller can read
// cells[0] without a check.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    return cells;
}

// TRNS DATE ACCNT NAME AMOUNT, as the header line of the file names them.
std::vector<Written> Transactions(const std::string& iif) {
    std::vector<Written> out;
    std::vector<std::string> heading;
    size_t start = 0;
    while (start < iif.size()) {
        size_t end = iif.find("\r\n", start);
        // A last line without a line end runs to the end of the text; start then lands beyond the
        // size and the loop stops.
        if (end == std::string::npos) end = iif.size();
        const std::vector<std::string> cells = Cells(iif.substr(start, end - start));
        start = end + 2;
        // The heading is kept and not written out as a record. The cells of the TRNS lines after
        // it are looked up by its names, so the order of the columns may change.
        if (cells[0] == "!TRNS") heading = cells;
        if (cells[0] != "TRNS") continue;
        auto cell = [&](const char* name) {
            const auto at = std::find(heading.begin(), heading.end(), name);
            const size_t i = static_cast<size_t>(at - heading.begin());
            // A column that the heading lacks, or a row too short to reach it, gives a question
            // mark. The comparison then fails with a readable value and no cell is read out of
            // range.
            return at == heading.end() || i >= cells.size() ? std::string("?") : cells[i];
        };
        out.push_back({cell("DATE"), cell("NAME"), cell("AMOUNT")});
    }
    return out;
}

int IndexOf(const std::vector<CString>& items, const char* text) {
    const auto it = std::find(items.begin(), items.end(), CString(text));
    // -1 stands for a text that is not in the list; callers that need the item check for it.
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Picks the item of a list by its text.
void Pick(CDialog& d, int id, const char* text) {
    const int index = IndexOf(d.Item<CComboBox>(id).Items(), text);
    // The ASSERT leaves just this helper. The script that called it goes on, so it still reaches
    // the click that closes the dialog.
    ASSERT_GE(index, 0) << text;
    d.UserPickComboItem(id, index);
}

// Answers each selection dialog with the vendor of the record's payee and
// the account Meals: card statements name no category.
void AnswerNames(CDialog& d) {
    // This is the default script, so it may be given any dialog that a test did not plan for.
    // Cancelling that dialog ends the modal run after the failure is recorded.
    if (d.Template().resourceId != IDD_SELECT_NAME) {
        ADD_FAILURE() << "unexpected dialog " << d.Template().resourceId;
        d.UserClick(IDCANCEL);
        return;
    }
    const CString payee = d.GetDlgItem(IDC_SN_PAYEE)->GetWindowText();
    // The vendor is looked up by the payee's own text. That works because kVendors lists the
    // payees of the inputs and the export file holds them.
    const int vendor = IndexOf(d.Item<CListBox>(IDC_SN_PAYEE_LIST).Items(), payee.c_str());
    EXPECT_GE(vendor, 0) << payee;
    d.UserSelect(IDC_SN_PAYEE_LIST, vendor);
    d.UserSelect(IDC_SN_ACCOUNT_LIST, IndexOf(d.Item<CListBox>(IDC_SN_ACCOUNT_LIST).Items(), "Meals"));
    d.UserClick(IDOK);
}

class InputQuestions : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        NotFirstUse();
        // Replaces the export file with one that also has the vendors below, or AnswerNames would
        // not find the payees in the vendor list.
        WriteFile(exportFile, std::string(kExport) + kVendors);
        // Answers the dialogs for which a test has queued no script, so a test need not say how
        // many selection dialogs come up.
        dialogs.SetDefault(AnswerNames);
    }
    // Each conversion starts without converted transactions.
    void ForgetConversions() { std::filesystem::remove(profileDir.file("veltrane.ledger.sqlite")); }
    void Convert(CConverterDlg& w, const std::string& input, const std::string& output) {
        w.UserType(IDC_CV_EXPORT_FILE, CString(exportFile));
        w.UserType(IDC_CV_INPUT_FILE, CString(input));
        w.UserType(IDC_CV_OUTPUT_FILE, CString(output));
        w.UserPickComboItem(IDC_CV_CREDIT_CARD, IndexOf(ComboItems(w, IDC_CV_CREDIT_CARD), "Visa Card"));
        w.UserClick(IDC_CV_CONVERT);
    }
    // One conversion of the input into outputFile, which holds an old output;
    // the dialogs it opens are answered by the scripts, in order, and the
    // boxes before the overwrite question by the answers given.
    void ConvertOver(const std::string& input, std::vector<CScriptedRunner::Script> answers,
                     std::vector<int> boxesBefore = {}) {
        ForgetConversions();
        WriteFile(outputFile, kOldOutput);
        // Answers are used in the order they are queued, so those for earlier boxes must go in
        // before the Yes for the overwrite question.
        for (int answer : boxesBefore) boxes.QueueAnswer(answer);
        boxes.QueueAnswer(IDYES);   // the old output is overwritten when it comes to that
        WithWindow([&](CConverterDlg& w) { Convert(w, input, outputFile); }, std::move(answers));
    }
    // The boxes after the overwrite question.
    std::vector<unsigned> BoxesShown() const {
        std::vector<unsigned> ids = boxes.Ids();
        // Takes out the overwrite question and nothing else: boxes shown before it stay in the
        // list, in their order.
        ids.erase(std::remove(ids.begin(), ids.end(), unsigned{IDS_OVERWRITE}), ids.end());
        return ids;
    }
    // The dialogs opened over the main window, but the selection dialog.
    std::vector<unsigned> Opened() const {
        // The first entry is the main window itself, so a window must have been opened since the
        // list was last cleared.
        std::vector<unsigned> ids(dialogs.opened.begin() + 1, dialogs.opened.end());
        ids.erase(std::remove(ids.begin(), ids.end(), unsigned{IDD_SELECT_NAME}), ids.end());
        return ids;
    }
};

// ---- the statement choice -----------------------------------------------------------

TEST_F(InputQuestions, TheChosenStatementIsConvertedAndCancelWritesNothing) {
    // The first statement has 2 transactions and the second has 3, so the output shows which of
    // them was converted.
    const std::vector<Written> first = {{"1/5/2024", "Staples", "-12.50"}, {"1/6/2024", "Corner Deli", "-8.00"}};
    const std::vector<Written> second = {
        {"1/10/2024", "Staples", "-30.00"}, {"1/11/2024", "Corner Deli", "-4.75"}, {"1/12/2024", "Payment - Thank You", "25.00"}};
    struct Case {
        const char* what;
        CScriptedRunner::Script answer;
        std::vector<Written> written;   // empty: nothing written
    };
    using S = CStatementDlg;
    const Case cases[] = {
        {"OK takes the first, selected at the start", [](CDialog& d) { d.UserClick(IDOK); }, first},
        {"the second, then OK",
         [](CDialog& d) {
             d.UserSelect(S::IDC_ST_LIST, 1);
             d.UserClick(IDOK);
         },
         second},
        {"a double click on the second", [](CDialog& d) { d.UserDoubleClick(S::IDC_ST_LIST, 1); }, second},
        {"Enter", [](CDialog& d) { d.UserEnter(); }, first},
        {"Cancel", [](CDialog& d) { d.UserClick(IDCANCEL); }, {}},
        {"Escape", [](CDialog& d) { d.UserEscape(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        // Opened skips one entry as the main window. Without the clear, the window and dialogs of
        // the case before would be counted too.
        dialogs.opened.clear();
        CString text;
        std::vector<CString> lines;
        // Neither an item nor the -1 of a list without a selection, so the check for 0 below
        // cannot pass unless the script ran.
        int selected = -2;
        // Reads the dialog as it first appears, then lets the case answer it. After the answer the
        // selection could be another one and the dialog is closed.
        ConvertOver(HandFixture("ui/two-cards.ofx"), {[&](CDialog& d) {
                        text = d.GetDlgItem(S::IDC_ST_TEXT)->GetWindowText();
                        lines = d.Item<CListBox>(S::IDC_ST_LIST).Items();
                        selected = d.Item<CListBox>(S::IDC_ST_LIST).GetCurSel();
                        c.answer(d);
                    }});
        EXPECT_EQ(Opened(), std::vector<unsigned>{IDD_CHOOSE_STATEMENT});
        EXPECT_EQ(text, "The input file holds 2 card statements. Choose the one to convert:");
        EXPECT_EQ(lines, (std::vector<CString>{"...4444 (2 transactions)", "...9876 (3 transactions)"}));
        EXPECT_EQ(selected, 0);
        if (c.written.empty()) {
            EXPECT_TRUE(boxes.Ids().empty());   // not even the overwrite question
            EXPECT_EQ(ReadFile(outputFile), kOldOutput);
        } else {
            EXPECT_EQ(BoxesShown(), std::vector<unsigned>{IDS_SUCCESS});
            EXPECT_EQ(Transactions(ReadFile(outputFile)), c.written);
        }
    }
}

TEST_F(InputQuestions, PreviewAsksForTheStatementAndShowsOnlyItsTransactions) {
    // The scripts are used in the order the dialogs open: the statement choice, the preview, and
    // the statement choice of the second click.
    std::vector<int> previewed;
    WithWindow(
        [&](CConverterDlg& w) {
            w.UserType(IDC_CV_EXPORT_FILE, CString(exportFile));
            w.UserType(IDC_CV_INPUT_FILE, CString(HandFixture("ui/two-cards.ofx")));
            w.UserPickComboItem(IDC_CV_CREDIT_CARD, IndexOf(ComboItems(w, IDC_CV_CREDIT_CARD), "Visa Card"));
            w.UserClick(IDC_CV_PREVIEW);
            // A statement chosen for one Preview is not carried over to the next, which asks
            // again.
            w.UserClick(IDC_CV_PREVIEW);   // cancelled: no preview
        },
        {[](CDialog& d) {
             d.UserSelect(CStatementDlg::IDC_ST_LIST, 1);
             d.UserClick(IDOK);
         },
         [&](CDialog& d) {
             const auto& list = d.Item<CListCtrl>(CPreviewDlg::IDC_PV_LIST);
             int count = 0;
             // A preview row stands for a text, not for a transaction, so rows cannot simply be
             // counted. Adding up the counts of the Payee rows counts each transaction once; with
             // the category rows added it would be counted twice.
             for (int r = 0; r < list.GetItemCount(); ++r)
                 if (list.GetItemText(r, CPreviewDlg::kKind) == "Payee") count += std::stoi(list.GetItemText(r, CPreviewDlg::kCount));
             previewed.push_back(count);
             d.UserClick(IDCANCEL);
         },
         [](CDialog& d) { d.UserClick(IDCANCEL); }});
    EXPECT_EQ(Opened(), (std::vector<unsigned>{IDD_CHOOSE_STATEMENT, IDD_PREVIEW, IDD_CHOOSE_STATEMENT}));
    // 3 is the size of the second statement. The first alone would give 2, and both together 5.
    EXPECT_EQ(previewed, std::vector<int>{3});
    EXPECT_TRUE(boxes.Ids().empty());
}

// ---- the CSV columns ---------------------------------------------------------------------

TEST_F(InputQuestions, ColumnsAreConvertedAsChosenAndTheNextFileOfTheirHeaderAsksNothing) {
    std::vector<CString> dateItems, payeeItems;
    std::vector<CListCtrl::Row> preview;
    CString caption;
    // One dialog stays open through three refused clicks on OK. Each refusal shows a box, and the
    // three IDOK answers below are for them.
    ConvertOver(HandFixture("ui/unnamed-columns.csv"), {[&](CDialog& d) {
                    dateItems = d.Item<CComboBox>(D::IDC_CSV_DATE).Items();
                    payeeItems = d.Item<CComboBox>(D::IDC_CSV_PAYEE).Items();
                    // The date column has no default, while the amount starts at "(none)": a date
                    // is required, but an amount may come from the debit and credit columns
                    // instead.
                    EXPECT_EQ(d.Item<CComboBox>(D::IDC_CSV_DATE).GetCurSel(), CB_ERR);
                    EXPECT_EQ(d.Item<CComboBox>(D::IDC_CSV_AMOUNT).GetWindowText(), "(none)");
                    // Neither the date order nor the sign rule is open.
                    EXPECT_EQ(d.GetDlgItem(D::IDC_CSV_DATE_ORDER), nullptr);
                    EXPECT_EQ(d.GetDlgItem(D::IDC_CSV_POSITIVE), nullptr);
                    d.UserClick(IDOK);   // refused: no date, no amount
                    Pick(d, D::IDC_CSV_DATE, "Booked");
                    Pick(d, D::IDC_CSV_PAYEE, "Shop");
                    Pick(d, D::IDC_CSV_DEBIT, "Out");
                    d.UserClick(IDOK);   // refused: a debit column without a credit column
                    Pick(d, D::IDC_CSV_CREDIT, "In");
                    Pick(d, D::IDC_CSV_AMOUNT, "Note");
                    d.UserClick(IDOK);   // refused: an amount column beside them
                    Pick(d, D::IDC_CSV_AMOUNT, "(none)");
                    Pick(d, D::IDC_CSV_MEMO, "Note");
                    // Read after the last choice and before OK, so it shows the rows under the
                    // layout that is then converted.
                    preview = d.Item<CListCtrl>(D::IDC_CSV_PREVIEW).Rows();
                    caption = d.GetDlgItem(D::IDC_CSV_PREVIEW_TEXT)->GetWindowText();
                    d.UserClick(IDOK);
                }},
                {IDOK, IDOK, IDOK});
    // The date list has no "(none)" in front and the payee list has one, so the same column sits
    // one place further down there. Pick goes by text and is not affected.
    EXPECT_EQ(dateItems, (std::vector<CString>{"Booked", "Shop", "Out", "In", "Note"}));
    EXPECT_EQ(payeeItems, (std::vector<CString>{"(none)", "Booked", "Shop", "Out", "In", "Note"}));
    // The last cell is the amount as the file has it, the one before it the amount to be
    // converted. A debit of 12.50 becomes -12.50, and a credit of 100.00 stays positive.
    EXPECT_EQ(preview, (std::vector<CListCtrl::Row>{{"1/5/2024", "Staples", "-12.50", "12.50"},
                                                    {"1/6/2024", "Corner Deli", "-8.00", "8.00"},
                                                    {"1/20/2024", "Payment", "100.00", "100.00"}}));
    EXPECT_EQ(caption.find("The first rows as they will be converted"), 0u) << caption;
    // A missing date and a debit column without its credit column give the same message; an amount
    // column beside the two has one of its own.
    EXPECT_EQ(BoxesShown(), (std::vector<unsigned>{IDS_CSV_NO_COLUMNS, IDS_CSV_NO_COLUMNS, IDS_CSV_AMOUNT_TWICE,
                                                   IDS_SUCCESS}));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes.Boxes()[i].style, unsigned{STYLE_ERROR});
        EXPECT_EQ(boxes.Boxes()[i].helpContext, 2001u);
    }
    EXPECT_EQ(Transactions(ReadFile(outputFile)),
              (std::vector<Written>{{"1/5/2024", "Staples", "-12.50"},
                                    {"1/6/2024", "Corner Deli", "-8.00"},
                                    {"1/20/2024", "Payment", "100.00"}}));
    // Remembered in the test's own profile, under its header.
    const std::vector<CCsvLayout> kept = RememberedCsvLayouts();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Header, (std::vector<CString>{"Booked", "Shop", "Out", "In", "Note"}));
    // The columns are kept by number, counted from 1: Booked is 1 and Note is 5.
    EXPECT_EQ(std::vector<int>({kept[0].Date, kept[0].Payee, kept[0].Debit, kept[0].Credit, kept[0].Memo}),
              (std::vector<int>{1, 2, 3, 4, 5}));

    // The next file of that issuer converts without a question.
    boxes.Clear();
    dialogs.opened.clear();
    // A new output name, so that no overwrite question joins the success box expected below.
    const std::string next = work.file("next.iif");
    // A second window with no script for a dialog. The layout must come from the profile, since
    // the first window is gone.
    WithWindow([&](CConverterDlg& w) { Convert(w, HandFixture("ui/unnamed-columns-next.csv"), next); });
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{IDS_SUCCESS});
    EXPECT_EQ(Transactions(ReadFile(next)), (std::vector<Written>{{"2/3/2024", "Staples", "-30.00"}}));
}

TEST_F(InputQuestions, CancelOfTheColumnsWritesNothingAndRemembersNothing) {
    ConvertOver(HandFixture("ui/unnamed-columns.csv"), {[](CDialog& d) {
                    // One column is chosen before the Cancel, so the test also shows that a choice
                    // half made is not kept.
                    Pick(d, D::IDC_CSV_DATE, "Booked");
                    d.UserClick(IDCANCEL);
                }});
    EXPECT_TRUE(boxes.Ids().empty());
    EXPECT_EQ(ReadFile(outputFile), kOldOutput);
    EXPECT_TRUE(RememberedCsvLayouts().empty());
}

// Dates that fit both orders and amounts without a marker: both are asked.
TEST_F(InputQuestions, TheAnswersOrderTheDatesAndTurnTheSigns) {
    const std::string input = work.file("open.csv");
    // 01/02 and 01/03 can be read with the month or the day first, and one amount of each sign
    // does not tell which of them is a charge.
    WriteFile(input, "Date,Description,Amount\n01/02/2024,Staples,12.50\n01/03/2024,Corner Deli,-8.00\n");
    struct Case {
        const char* order;
        const char* sign;   // the radio button clicked
        int button;
        std::vector<Written> written;
    };
    // A charge is written as a negative amount. If charges are shown as positive, 12.50 becomes
    // -12.50 and -8.00 becomes 8.00; if as negative, both stay. With the day first, 01/02/2024 is
    // written as 2/1/2024.
    const Case cases[] = {
        {"month/day/year", "positive", D::IDC_CSV_POSITIVE,
         {{"1/2/2024", "Staples", "-12.50"}, {"1/3/2024", "Corner Deli", "8.00"}}},
        {"day/month/year", "negative", D::IDC_CSV_NEGATIVE,
         {{"2/1/2024", "Staples", "12.50"}, {"3/1/2024", "Corner Deli", "-8.00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + ", charges " + c.sign);
        // The layout remembered in the case before would answer for this one and the dialog would
        // not open. Removing the profile also removes the mark that the program was used before,
        // so that is set again next.
        std::filesystem::remove(profileDir.file("veltrane.INI"));
        NotFirstUse();
        boxes.Clear();
        std::vector<CString> orders;
        std::vector<CString> captions;
        std::vector<CListCtrl::Row> before, after;
        ConvertOver(input, {[&](CDialog& d) {
                        orders = d.Item<CComboBox>(D::IDC_CSV_DATE_ORDER).Items();
                        EXPECT_EQ(d.Item<CComboBox>(D::IDC_CSV_DATE).GetWindowText(), "Date");
                        EXPECT_EQ(d.GetDlgItem(D::IDC_CSV_CHARGES_TEXT)->GetWindowText(), "Charges are shown as:");
                        EXPECT_EQ(d.GetDlgItem(c.button)->GetWindowText(), c.sign);
                        before = d.Item<CListCtrl>(D::IDC_CSV_PREVIEW).Rows();
                        captions.push_back(d.GetDlgItem(D::IDC_CSV_PREVIEW_TEXT)->GetWindowText());
                        // The two questions are refused one at a time, the date order first. This
                        // click leaves both open, yet it must show just the box about the order.
                        d.UserClick(IDOK);   // refused: no date order
                        Pick(d, D::IDC_CSV_DATE_ORDER, c.order);
                        d.UserClick(IDOK);   // refused: no sign rule
                        d.UserClick(c.button);
                        // With both answers given the preview can show converted rows, even before
                        // OK is clicked.
                        after = d.Item<CListCtrl>(D::IDC_CSV_PREVIEW).Rows();
                        captions.push_back(d.GetDlgItem(D::IDC_CSV_PREVIEW_TEXT)->GetWindowText());
                        d.UserClick(IDOK);
                    }},
                    {IDOK, IDOK});
        EXPECT_EQ(orders, (std::vector<CString>{"month/day/year", "day/month/year"}));
        // As the file shows them until the choice reads them, then converted.
        EXPECT_EQ(before, (std::vector<CListCtrl::Row>{{"01/02/2024", "Staples", "?", "12.50"},
                                                       {"01/03/2024", "Corner Deli", "?", "-8.00"}}));
        ASSERT_EQ(after.size(), 2u);
        // The last column is not compared, as it keeps the amount the file shows and not the
        // converted one.
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ((Written{after[i][D::kDate], after[i][D::kPayee], after[i][D::kAmount]}), c.written[i]);
        ASSERT_EQ(captions.size(), 2u);
        EXPECT_EQ(captions[0].find("The first rows as the file shows them"), 0u) << captions[0];
        EXPECT_EQ(captions[1].find("The first rows as they will be converted"), 0u) << captions[1];
        EXPECT_EQ(BoxesShown(), (std::vector<unsigned>{IDS_CSV_NO_DATE_ORDER, IDS_CSV_NO_CHARGE_SIGN, IDS_SUCCESS}));
        EXPECT_EQ(Transactions(ReadFile(outputFile)), c.written);
        // The answers are kept with the layout.
        const std::vector<CCsvLayout> kept = RememberedCsvLayouts();
        ASSERT_EQ(kept.size(), 1u);
        // The sign rule is remembered as the answer given, not as the signs of this file's
        // amounts, so it can serve later files with the same header.
        EXPECT_EQ(kept[0].Charges, c.button == D::IDC_CSV_POSITIVE ? CChargeSign::Positive : CChargeSign::Negative);
    }
}

// What the user answered in a Preview is not asked again by the Convert of
// the same file that follows; another file is asked anew.
TEST_F(InputQuestions, ThePreviewsAnswersServeTheConvertThatFollows) {
    const std::string input = work.file("open.csv"), other = work.file("other.csv");
    WriteFile(input, "Date,Description,Amount\n01/02/2024,Staples,12.50\n01/03/2024,Corner Deli,-8.00\n");
    // Of another header: the layout the Convert remembers does not serve it.
    WriteFile(other, "Posted Date,Payee,Amount\n01/02/2024,Staples,1.00\n");
    ForgetConversions();
    WriteFile(outputFile, kOldOutput);
    // One answer is enough: Preview writes no file, and the last Convert is cancelled before it
    // would ask.
    boxes.QueueAnswer(IDYES);   // the overwrite question of the Convert
    // Used for the Preview alone. If the Convert after it asked again, it would take the next
    // script in the queue and the list of opened dialogs would show it.
    auto answerColumns = [](CDialog& d) {
        Pick(d, D::IDC_CSV_DATE_ORDER, "day/month/year");
        d.UserClick(D::IDC_CSV_NEGATIVE);
        d.UserClick(IDOK);
    };
    WithWindow(
        [&](CConverterDlg& w) {
            w.UserType(IDC_CV_EXPORT_FILE, CString(exportFile));
            w.UserType(IDC_CV_INPUT_FILE, CString(input));
            w.UserType(IDC_CV_OUTPUT_FILE, CString(outputFile));
            w.UserPickComboItem(IDC_CV_CREDIT_CARD, IndexOf(ComboItems(w, IDC_CV_CREDIT_CARD), "Visa Card"));
            w.UserClick(IDC_CV_PREVIEW);
            w.UserClick(IDC_CV_CONVERT);
            // Another input is asked about, and its Cancel writes nothing.
            w.UserType(IDC_CV_INPUT_FILE, CString(other));
            w.UserClick(IDC_CV_CONVERT);
        },
        // The Convert's two questions of names come between (scripts go to every dialog in turn).
        {answerColumns, [](CDialog& d) { d.UserClick(IDCANCEL); }, AnswerNames, AnswerNames,
         [](CDialog& d) { d.UserClick(IDCANCEL); }});
    // The columns dialog opens once for the Preview and once for the other file. The Convert
    // between them adds none.
    EXPECT_EQ(Opened(), (std::vector<unsigned>{IDD_CSV_COLUMNS, IDD_PREVIEW, IDD_CSV_COLUMNS}));
    // The day-first dates and unchanged signs are the answers from the Preview, and the cancelled
    // Convert of the other file has not replaced this output.
    EXPECT_EQ(Transactions(ReadFile(outputFile)),
              (std::vector<Written>{{"2/1/2024", "Staples", "12.50"}, {"3/1/2024", "Corner Deli", "-8.00"}}));
}

TEST(CsvColumnNames, AreTheHeadersOrThoseOfARowOfNamesAboveTheDataElseNumbers) {
    using Rows = std::vector<std::vector<CString>>;
    struct Case {
        const char* what;
        std::vector<CString> header;
        Rows rows;
        std::vector<CString> names;
    };
    // Names are trimmed, so " " counts as empty and gets its number, counted from 1. Without a
    // header, the row of names right above the first data row is used. Where the first row is
    // data, or no data follows, the columns are numbered.
    const Case cases[] = {
        {"the header, an empty name by its number", {"Date", " ", "Amount "}, {{"01/02/2024", "x", "1"}},
         {"Date", "Column 2", "Amount"}},
        {"data from the first row", {}, {{"4111", "05.01.2024", "-1,00"}, {"4111", "06.01.2024", "-2,00"}},
         {"Column 1", "Column 2", "Column 3"}},
        {"a line of text, then names, then data", {}, {{"Card 4111"}, {"datum", "bedrag"}, {"01/02/2020", "-1,00"}},
         {"datum", "bedrag"}},
        {"the last of two rows of names", {}, {{"a", "b"}, {"datum", "bedrag"}, {"01/02/2020", "-1,00"}},
         {"datum", "bedrag"}},
        {"no data after it: no header", {}, {{"datum", "bedrag"}}, {"Column 1", "Column 2"}},
    };
    for (const Case& c : cases) {
        CCsvQuestion question;
        question.header = c.header;
        question.rows = c.rows;
        EXPECT_EQ(CsvColumnNames(question), c.names) << c.what;
    }
}

// ---- rows that cannot be read ------------------------------------------------------------

TEST_F(InputQuestions, BadRowsAreNamedAndYesConvertsTheOthersWhileNoWritesNothing) {
    // The output, the boxes and the ledger are reset for each answer, so the No is tested against
    // the old output and not against what the Yes wrote.
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        boxes.Clear();
        WriteFile(outputFile, kOldOutput);
        // The question about the rows comes before the overwrite question, so its answer is queued
        // first. After a No, the second answer is not asked for.
        boxes.QueueAnswer(answer);
        boxes.QueueAnswer(IDYES);   // overwrite
        ForgetConversions();
        WithWindow([&](CConverterDlg& w) { Convert(w, HandFixture("ui/bad-rows.csv"), outputFile); });
        ASSERT_FALSE(boxes.Boxes().empty());
        const MessageBoxRequest& question = boxes.Boxes()[0];
        EXPECT_EQ(question.stringId, unsigned{IDS_BAD_ROWS});
        EXPECT_EQ(question.style, unsigned{STYLE_WARN_QUESTION});
        EXPECT_EQ(question.helpContext, 2001u);
        EXPECT_EQ(std::string(question.text),
                  "Rows of the input file that could not be read: 2.\n\nline 3: the date \"13/45/2024\" cannot be read\n"
                  "line 4: the amount \"lots\" cannot be read\n\nConvert the other rows without them?\n\n(Press F1 "
                  "for Help.)");
        if (answer == IDYES) {
            // The notice about the rows left out comes after the success box, so the last box is
            // the one to read for its count.
            EXPECT_EQ(BoxesShown(), (std::vector<unsigned>{IDS_BAD_ROWS, IDS_SUCCESS, IDS_INPUT_LEFT_OUT}));
            EXPECT_NE(boxes.Boxes().back().text.find("2 rows that could not be read"), std::string::npos);
            EXPECT_EQ(Transactions(ReadFile(outputFile)),
                      (std::vector<Written>{{"1/15/2024", "Staples", "-12.50"}, {"1/18/2024", "Staples", "-3.00"}}));
        } else {
            EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{IDS_BAD_ROWS});
            // A No stops the run before the overwrite question, and the old output is still there.
            EXPECT_EQ(ReadFile(outputFile), kOldOutput);
        }
    }
}

TEST(InputQuestionsBox, NamesTheFirstTenRowsAndCountsTheRest) {
    struct Case {
        size_t rows;
        const char* last;   // the last line of the list
        size_t lines;
    };
    // Up to ten rows are named in full. For 11, ten lines and "and 1 more" make 11 lines; 25 gives
    // 11 lines too, with 25 - 10 = 15 in the last.
    for (const Case& c : {Case{1, "line 2: it cannot be read", 1}, Case{10, "line 11: it cannot be read", 10},
                          Case{11, "and 1 more", 11}, Case{25, "and 15 more", 11}}) {
        std::vector<CInputBadRow> rows;
        for (size_t i = 0; i < c.rows; ++i) rows.push_back({static_cast<int>(i) + 2, "it cannot be read"});
        const CString list = CWindowInputQuestions::BadRowLines(rows);
        // The list has no line end after its last line, so there is one line more than there are
        // line ends.
        EXPECT_EQ(static_cast<size_t>(std::count(list.begin(), list.end(), '\n')) + 1, c.lines) << c.rows;
        // A single row has no line end at all, and then the whole text is the last line.
        const size_t cut = list.rfind('\n');
        EXPECT_EQ(list.substr(cut == std::string::npos ? 0 : cut + 1), c.last) << list;
        EXPECT_EQ(list.find("line 2: it cannot be read"), 0u);
    }
    // The batch converter's leave is taken without a box.
    CMessageBoxRecorder boxes;
    CWindowInputQuestions questions;
    // The last argument is the leave to go on. It must give true at once, without a box, since a
    // batch run has nobody to answer.
    EXPECT_TRUE(questions.GoOnWithoutBadRows("f.csv", {{3, "it cannot be read"}}, true));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// ---- the real files ----------------------------------------------------------------------

// A real issuer's file, answered as its user would.
struct RealCase {
    const char* file;
    // One script for each dialog expected before the selection dialogs; empty where the file
    // leaves nothing open.
    std::vector<CScriptedRunner::Script> answers;
    std::vector<unsigned> opened;
    std::vector<Written> written;
};

TEST_F(InputQuestions, RealFilesConvertAsTheirUsersAnswer) {
    // Makes a script that answers just the sign question. The button is captured by value because
    // the script runs long after this call has returned.
    auto sign = [](int button) {
        return [button](CDialog& d) {
            EXPECT_EQ(d.GetDlgItem(D::IDC_CSV_DATE_ORDER), nullptr);   // their dates decide
            d.UserClick(button);
            d.UserClick(IDOK);
        };
    };
    // The amounts show each rule at work: an unsigned charge of 36.33 is written as -36.33, signed
    // amounts under the negative rule keep their sign, and debit and credit columns settle the
    // sign without a question.
    const RealCase cases[] = {
        // Charges without a sign; the header names every column.
        {"csv2ofx_pcmastercard.csv",
         {sign(D::IDC_CSV_POSITIVE)},
         {IDD_CSV_COLUMNS},
         {{"1/10/2019", "Mobil", "-36.33"}, {"12/15/2018", "APL*ITUNES.COM/BILL", "-13.98"}}},
        // No header: the columns by number, then the sign of its signed amounts.
        {"ofxstatement-austrian_easybank-creditcard.csv",
         {[](CDialog& d) {
              // Without a header the sign question cannot come up until the amount column is
              // known. The first OK therefore leads to a second columns dialog, which the next
              // script answers.
              EXPECT_EQ(d.Item<CComboBox>(D::IDC_CSV_DATE).Items(),
                        (std::vector<CString>{"Column 1", "Column 2", "Column 3", "Column 4", "Column 5", "Column 6"}));
              Pick(d, D::IDC_CSV_DATE, "Column 4");
              Pick(d, D::IDC_CSV_PAYEE, "Column 2");
              Pick(d, D::IDC_CSV_AMOUNT, "Column 5");
              d.UserClick(IDOK);
          },
          sign(D::IDC_CSV_NEGATIVE)},
         {IDD_CSV_COLUMNS, IDD_CSV_COLUMNS},
         {{"6/30/2013", "Some vendor/info|12345678909876543212345", "-5.99"},
          {"6/19/2013", "Another vendor|23456789098765432123456", "30.99"},
          {"2/9/2013", "Someone|GBP 22,89|34567890987654321234567", "-22.69"}}},
        // Dutch names: its own header row names the lists; debet and credit columns.
        {"bank2ynab_kbc-mastercard.csv",
         {[](CDialog& d) {
              const std::vector<CString> names = d.Item<CComboBox>(D::IDC_CSV_DATE).Items();
              // Checked before names[3] is read, which needs at least four names.
              ASSERT_EQ(names.size(), 16u);
              EXPECT_EQ(names[3], "datum verrichting");
              Pick(d, D::IDC_CSV_DATE, "datum verrichting");
              Pick(d, D::IDC_CSV_PAYEE, "Handelaar");
              Pick(d, D::IDC_CSV_DEBIT, "debet");
              Pick(d, D::IDC_CSV_CREDIT, "credit");
              d.UserClick(IDOK);
          }},
         {IDD_CSV_COLUMNS},
         {{"2/1/2020", "More info", "-16.52"},
          {"1/24/2020", "Payment from Checking account", "35.77"},
          {"1/1/2020", "More info", "-16.52"}}},
        // One card statement beside a bank statement: nothing to choose.
        {"libofx_ofx211-bank-and-cc.ofx", {}, {}, {{"8/11/2005", "Interest Charge", "-23.00"}, {"8/11/2005", "Payment - Thank You", "350.00"}}},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.file);
        REAL_FIXTURE_OR_SKIP(path, c.file);
        boxes.Clear();
        dialogs.opened.clear();
        ConvertOver(path, c.answers);
        EXPECT_EQ(Opened(), c.opened);
        // Just the first box is compared, so a notice that follows the success box does not fail
        // the case. A box about an error would come first and be caught.
        EXPECT_EQ(BoxesShown().front(), unsigned{IDS_SUCCESS});
        EXPECT_EQ(Transactions(ReadFile(outputFile)), c.written);
    }
}

}  // namespace
