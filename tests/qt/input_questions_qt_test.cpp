// The statement choice and the CSV columns dialog on real widgets,
// offscreen, as the read of an OFX or CSV input opens them: clicks on rows,
// lists and radio buttons, the preview following them, texts that fit, and
// screenshots (statement_choice, csv_columns_sign, csv_columns_no_header).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListView>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "engine/card_input.h"
#include "platform/profile.h"
#include "qt/qt_test_support.h"
#include "test_support.h"
#include "ui/converter_dlg.h"
#include "ui/csv_columns_dlg.h"
#include "ui/input_questions.h"
#include "ui/program_identity.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"
#include "ui/statement_dlg.h"

namespace {

using D = CCsvColumnsDlg;

// The rows the preview's widget shows, cell by cell.
std::vector<std::vector<std::string>> TreeRows(qttest::DialogDriver& d) {
    // Collects the top-level items in order, each row as long as the tree has columns. A missing
    // tree gives an empty result.
    std::vector<std::vector<std::string>> rows;
    auto* tree = d.As<QTreeWidget>(D::IDC_CSV_PREVIEW);
    if (!tree) return rows;
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < tree->columnCount(); ++c) rows.back().push_back(tree->topLevelItem(r)->text(c).toStdString());
    }
    return rows;
}

// Picks the item of a real list by its text.
void PickByText(qttest::DialogDriver& d, int id, const char* text) {
    auto* combo = d.As<QComboBox>(id);
    ASSERT_NE(combo, nullptr) << id;
    // Looking the item up by text keeps the tests independent of the list's order. findText
    // returns -1 when nothing matches, and the check below then stops the helper before an invalid
    // index is picked.
    const int index = combo->findText(QString::fromUtf8(text));
    ASSERT_GE(index, 0) << text;
    d.PickComboItem(id, index);
}

// Lets a test read an input file the way the program does, with real dialogs asking the questions.
// Queued scripts answer them in the order the dialogs open, runner.opened keeps the template ids
// in that order, and boxes keeps the message boxes raised on the way.
class InputQuestionsQt : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::Application();
        InstallProgramStrings();
        // Settings go to a file in a fresh folder, so nothing remembered from another test can
        // answer a question in advance.
        SetProfilePath(CString(profile.file("veltrane.INI")));
    }
    void TearDown() override {
        SetProfilePath(CString());
        // Script problems are checked here for the whole fixture, so the tests need no check of
        // their own.
        EXPECT_TRUE(runner.problems.empty()) << runner.problems.front();
    }
    CInputStatus Read(const std::string& path, CInputRecords& input) {
        // The call does not return until the dialogs it opens are closed, so the scripts have to
        // be queued before it. One path serves for both string arguments.
        return ReadInputRecords(CString(path), CString(path), CInputSettings{}, &questions, input);
    }
    std::string Write(const char* name, const std::string& bytes) {
        const std::string path = work.file(name);
        testsupport::WriteFile(path, bytes);
        return path;
    }

    testsupport::TempDir profile;
    // Holds the inputs and outputs a test writes, apart from the settings file in profile.
    testsupport::TempDir work;
    CMessageBoxRecorder boxes;
    CWindowInputQuestions questions;
    qttest::ScriptedQtRunner runner;
};

TEST_F(InputQuestionsQt, AClickOnTheSecondStatementConvertsIt) {
    const std::string shot = qttest::ScreenshotPath("statement_choice.png");
    // Clears a picture from an earlier run, so that the exists check at the end proves this run
    // wrote it. A missing file is no error for remove.
    std::filesystem::remove(shot);
    runner.Queue([&](qttest::DialogDriver& d) {
        auto* list = d.As<QListView>(CStatementDlg::IDC_ST_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(qttest::ListTexts(*list), (QStringList{"...4444 (2 transactions)", "...9876 (3 transactions)"}));
        // The first statement is already selected, so OK alone would take ...4444; the result
        // below depends on the click on row 1.
        EXPECT_EQ(qttest::SelectedRows(*list), std::vector<int>{0});
        qttest::ExpectLayoutFits(d);
        EXPECT_TRUE(d.Screenshot(shot));
        d.SelectRow(CStatementDlg::IDC_ST_LIST, 1);
        d.Click(IDOK);
    });
    CInputRecords input;
    ASSERT_EQ(Read(testsupport::HandFixture("ui/two-cards.ofx"), input), CInputStatus::Read);
    EXPECT_EQ(runner.opened, std::vector<unsigned>{IDD_CHOOSE_STATEMENT});
    // The row showed the last four digits, ...9876, and a count of 3; the id and the number of
    // records must agree with both.
    EXPECT_EQ(input.statementId, "5500666677779876");
    ASSERT_EQ(input.records.size(), 3u);
    EXPECT_EQ(input.records[2].Payee, "Payment - Thank You");
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(InputQuestionsQt, TheDateOrderAndTheSignAreChosenByClicksAndThePreviewFollows) {
    const std::string shot = qttest::ScreenshotPath("csv_columns_sign.png");
    std::filesystem::remove(shot);
    // In all three dates the first two numbers are 12 or less, so the file cannot settle whether
    // day or month comes first. The amount with a thousands comma is quoted to stay one field.
    const std::string path = Write("open.csv",
                                   "Date,Description,Amount\n01/02/2024,Corner Hardware,\"$1,234.56\"\n"
                                   "01/03/2024,Cafe Le Bon,12.50\n01/04/2024,Payment - Thank You,-500.00\n");
    runner.Queue([&](qttest::DialogDriver& d) {
        EXPECT_EQ(d.Dialog().Template().resourceId, unsigned{IDD_CSV_COLUMNS});
        // The header names let the dialog choose these columns itself, so the script has just the
        // date order and the sign left to answer.
        EXPECT_EQ(d.As<QComboBox>(D::IDC_CSV_DATE)->currentText(), QStringLiteral("Date"));
        EXPECT_EQ(d.As<QComboBox>(D::IDC_CSV_AMOUNT)->currentText(), QStringLiteral("Amount"));
        auto* positive = d.As<QRadioButton>(D::IDC_CSV_POSITIVE);
        auto* negative = d.As<QRadioButton>(D::IDC_CSV_NEGATIVE);
        ASSERT_NE(positive, nullptr);
        ASSERT_NE(negative, nullptr);
        // Neither sign is preselected: the user has to decide, and the preview shows "?" for the
        // amount until then.
        EXPECT_FALSE(positive->isChecked() || negative->isChecked());
        // As the file writes them until both answers are given.
        EXPECT_EQ(TreeRows(d)[0], (std::vector<std::string>{"01/02/2024", "Corner Hardware", "?", "$1,234.56"}));
        qttest::ExpectLayoutFits(d);
        PickByText(d, D::IDC_CSV_DATE_ORDER, "month/day/year");
        // Negative is clicked first and then replaced, which shows that the two buttons exclude
        // each other and that the last click counts.
        d.Click(D::IDC_CSV_NEGATIVE);
        d.Click(D::IDC_CSV_POSITIVE);
        EXPECT_TRUE(positive->isChecked());
        EXPECT_FALSE(negative->isChecked());
        // With charges written as positive numbers the signs turn round: $1,234.56 becomes
        // -1234.56 and the payment of -500.00 becomes 500.00. The last column keeps the file's own
        // text for comparison.
        EXPECT_EQ(TreeRows(d), (std::vector<std::vector<std::string>>{
                                   {"1/2/2024", "Corner Hardware", "-1234.56", "$1,234.56"},
                                   {"1/3/2024", "Cafe Le Bon", "-12.50", "12.50"},
                                   {"1/4/2024", "Payment - Thank You", "500.00", "-500.00"}}));
        qttest::ExpectLayoutFits(d);   // the caption of the converted rows as well
        EXPECT_TRUE(d.Screenshot(shot));
        d.Click(IDOK);
    });
    CInputRecords input;
    ASSERT_EQ(Read(path, input), CInputStatus::Read);
    // One opening is enough here, because the order and the sign were both answered before OK.
    EXPECT_EQ(runner.opened, std::vector<unsigned>{IDD_CSV_COLUMNS});
    ASSERT_EQ(input.records.size(), 3u);
    EXPECT_EQ(input.records[0].Date, "1/2/2024");
    EXPECT_EQ(input.records[0].Amount, "-1234.56");
    EXPECT_EQ(input.records[2].Amount, "500.00");
    // The read must go through without raising a message box.
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(InputQuestionsQt, AFileWithoutAHeaderIsMappedByColumnNumbers) {
    const std::string shot = qttest::ScreenshotPath("csv_columns_no_header.png");
    std::filesystem::remove(shot);
    // Semicolons part the fields, the decimal sign is a comma and the thousands sign a point, so
    // -1.234,56 has to be read as -1234.56.
    const std::string path = Write("plain.csv",
                                   "4111;05.01.2024;Corner Hardware;-1.234,56;EUR\n"
                                   "4111;17.01.2024;Cafe Le Bon;-12,50;EUR\n"
                                   "4111;20.01.2024;Payment - Thank You;+500,00;EUR\n");
    runner.Queue([&](qttest::DialogDriver& d) {
        auto* date = d.As<QComboBox>(D::IDC_CSV_DATE);
        ASSERT_NE(date, nullptr);
        // One item for each of the five fields in a row, numbered from 1, with none chosen in
        // advance.
        ASSERT_EQ(date->count(), 5);
        EXPECT_EQ(date->itemText(0), QStringLiteral("Column 1"));
        EXPECT_EQ(date->currentIndex(), -1);
        EXPECT_EQ(d.Widget(D::IDC_CSV_POSITIVE), nullptr);   // asked when the columns are known
        PickByText(d, D::IDC_CSV_DATE, "Column 2");
        PickByText(d, D::IDC_CSV_PAYEE, "Column 3");
        PickByText(d, D::IDC_CSV_AMOUNT, "Column 4");
        // Read with the file's own order (17.01 says the day comes first),
        // the sign still open.
        EXPECT_EQ(TreeRows(d)[0], (std::vector<std::string>{"05.01.2024", "Corner Hardware", "?", "-1.234,56"}));
        EXPECT_TRUE(d.As<QLabel>(D::IDC_CSV_PREVIEW_TEXT)->text().endsWith(QStringLiteral("is asked after OK:")));
        qttest::ExpectLayoutFits(d);
        EXPECT_TRUE(d.Screenshot(shot));
        d.Click(IDOK);
    });
    // Answers the second opening: OK in the first one brings the dialog back with the sign
    // question, and the columns picked before are still set.
    runner.Queue([&](qttest::DialogDriver& d) {
        EXPECT_EQ(d.As<QComboBox>(D::IDC_CSV_AMOUNT)->currentText(), QStringLiteral("Column 4"));
        d.Click(D::IDC_CSV_NEGATIVE);
        // Charges are negative in this file, so the signs stay as written; 05.01.2024, day first,
        // becomes 1/5/2024.
        EXPECT_EQ(TreeRows(d)[0], (std::vector<std::string>{"1/5/2024", "Corner Hardware", "-1234.56", "-1.234,56"}));
        d.Click(IDOK);
    });
    CInputRecords input;
    ASSERT_EQ(Read(path, input), CInputStatus::Read);
    EXPECT_EQ(runner.opened, (std::vector<unsigned>{IDD_CSV_COLUMNS, IDD_CSV_COLUMNS}));
    ASSERT_EQ(input.records.size(), 3u);
    EXPECT_EQ(input.records[1].Date, "1/17/2024");
    EXPECT_EQ(input.records[2].Amount, "500.00");
    // Without a header there is nothing to know the layout by next time.
    EXPECT_FALSE(input.rememberLayout);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// The whole road in the main window: Convert opens the columns dialog over
// it, the columns are picked in the real lists, each transaction's names in
// the selection dialog, and the output holds the file's rows as mapped.
TEST_F(InputQuestionsQt, TheMainWindowsConvertAsksForTheColumnsOverIt) {
    // The settings are written before the window is constructed further down, so they are in place
    // when it starts.
    WriteProfileString(kProfileSection, "FirstUse", "False");
    WriteProfileString(kProfileSection, "Version", "1.20");
    // The names matter to the scripts: Visa Card is the card in the output, Meals the account
    // picked each time, and the vendors must include every payee the selection dialog shows.
    const std::string exportFile = Write("lists.iif",
                                         "!ACCNT\tNAME\tREFNUM\tACCNTTYPE\nACCNT\tVisa Card\t1\tCCARD\n"
                                         "ACCNT\tMeals\t2\tEXP\n!VEND\tNAME\nVEND\tStaples\nVEND\tCorner Deli\n"
                                         "VEND\tPayment\n");
    const std::string output = work.file("cards.iif");
    bool overTheWindow = false;
    // Answers one selection dialog by choosing the vendor spelled like the payee on show. It
    // captures nothing, so the same script can be queued once for each transaction.
    auto names = [](qttest::DialogDriver& p) {
        const QString payee = QString::fromStdString(p.Dialog().GetDlgItem(IDC_SN_PAYEE)->GetWindowText());
        auto* vendors = p.As<QListView>(IDC_SN_PAYEE_LIST);
        auto* accounts = p.As<QListView>(IDC_SN_ACCOUNT_LIST);
        ASSERT_NE(vendors, nullptr);
        // The row is looked up by its whole text, since indexOf gives -1 for a name that is not in
        // the list.
        p.SelectRow(IDC_SN_PAYEE_LIST, static_cast<int>(qttest::ListTexts(*vendors).indexOf(payee)));
        p.SelectRow(IDC_SN_ACCOUNT_LIST, static_cast<int>(qttest::ListTexts(*accounts).indexOf(QStringLiteral("Meals"))));
        p.Click(IDOK);
    };
    runner.Queue([&](qttest::DialogDriver& w) {
        w.TypeText(IDC_CV_EXPORT_FILE, QString::fromStdString(exportFile));
        w.TypeText(IDC_CV_INPUT_FILE, QString::fromStdString(testsupport::HandFixture("ui/unnamed-columns.csv")));
        w.TypeText(IDC_CV_OUTPUT_FILE, QString::fromStdString(output));
        w.PickComboItem(IDC_CV_CREDIT_CARD, 0);
        // Queued from within the window's own script, where w is known, so the parent can be
        // compared with it. w stays valid because this outer script is still waiting in the
        // Convert click while the inner one runs.
        runner.Queue([&](qttest::DialogDriver& d) {
            overTheWindow = d.View().parentWidget() == &w.View();
            PickByText(d, D::IDC_CSV_DATE, "Booked");
            PickByText(d, D::IDC_CSV_PAYEE, "Shop");
            // Separate columns for money out and money in settle the sign by themselves: the
            // dialog opens once and no sign button is clicked.
            PickByText(d, D::IDC_CSV_DEBIT, "Out");
            PickByText(d, D::IDC_CSV_CREDIT, "In");
            d.Click(IDOK);
        });
        // These have to be in the queue before the Convert click, which does not return until the
        // conversion's dialogs are done.
        for (int i = 0; i < 3; ++i) runner.Queue(names);
        w.Click(IDC_CV_CONVERT);
        // Closes the main window, which lets DoModal below return.
        w.Click(IDCANCEL);
    });
    CHelpRecorder help;   // the window closes its help when it closes
    CConverterDlg window;
    // Registered before the window runs and cleared right after, because window is local to this
    // test.
    SetMainWindow(&window);
    window.DoModal();
    SetMainWindow(nullptr);
    EXPECT_EQ(runner.opened, (std::vector<unsigned>{IDD_CONVERTER_DIALOG, IDD_CSV_COLUMNS, IDD_SELECT_NAME,
                                                    IDD_SELECT_NAME, IDD_SELECT_NAME}));
    EXPECT_TRUE(overTheWindow);
    // A single box, the one reporting success, so no error or extra question came up during the
    // conversion.
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{IDS_SUCCESS});
    const std::string iif = testsupport::ReadFile(output);
    // Looks for the start of two transactions as tab-separated text; the two tabs in a row before
    // the amount are an empty field. The expected signs are minus for the charge and plus for the
    // payment.
    for (const char* line : {"TRNS\tCREDIT CARD\t1/5/2024\tVisa Card\tStaples\t\t-12.50",
                             "TRNS\tCREDIT CARD\t1/20/2024\tVisa Card\tPayment\t\t100.00"})
        EXPECT_NE(iif.find(line), std::string::npos) << line << "\n" << iif;
}

}  // namespace
