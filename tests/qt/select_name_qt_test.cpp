// The selection dialog on real widgets: a bookkeeper's clicks reach the
// dialog's handlers and the choice comes back as picked.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>   // before the test support header, which uses it
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "engine/qif_transaction.h"
#include "lists/quickbooks_lists.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/qt/qt_test_support.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"

namespace {

int RowOf(QListWidget& list, const QString& text) {
    const auto found = list.findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list.row(found.front());
}

// Points the profile at the test's folder for as long as it lives.
struct ProfileIn {
    explicit ProfileIn(const std::string& path) { SetProfilePath(path); }
    ~ProfileIn() { SetProfilePath(CString()); }
};

TEST(SelectNameQt, ClickingAVendorAnAccountAndOkReturnsThem) {
    testsupport::TempDir dir;
    ProfileIn profile(dir.file("veltrane.INI"));
    CMessageBoxRecorder boxes;
    const std::string exportPath = dir.file("export.iif");
    testsupport::WriteFile(exportPath,
                           "!ACCNT\tNAME\tREFNUM\tTIMESTAMP\tACCNTTYPE\r\n"
                           "ACCNT\tUtilities\t1\t0\tEXP\r\n"
                           "ACCNT\tAuto:Fuel\t2\t0\tEXP\r\n"
                           "ACCNT\tOffice Supplies\t3\t0\tEXP\r\n"
                           "ACCNT\tVisa\t4\t0\tCCARD\r\n"
                           "!VEND\tNAME\r\n"
                           "VEND\tShell Oil\r\n"
                           "VEND\t\"Smith, John\"\r\n"
                           "VEND\tABC Supply\r\n"
                           "VEND\tCaf\xC3\xA9 Zeta\r\n");
    CQuickBooksLists lists;
    lists.SetFileName(exportPath);
    ASSERT_TRUE(lists.Load());
    {
        CAssociationList autoAccount("AutoAccount"), autoPayee("AutoPayee"), autoAssociation("AutoAssocation");
        autoAssociation.Add("ABC Supply", "Office Supplies", true);

        CQifTransaction record("Visa");
        record.Date = "3/14'24";
        record.Amount = "-45.20";
        record.Memo = "pump 4";
        record.Payee = "SHELL 0815 SPRINGFIELD";
        record.Number = "1001";
        record.SplitAmount = "45.20";
        record.AddAddressLine("Main Street 1");
        record.AddAddressLine("Springfield");

        CSelectNameDlg dlg;
        dlg.SetTransaction(record);
        dlg.SetQuickBooksLists(lists);
        dlg.SetGuesses("SHELL 0815 SPRINGFIELD", "");
        dlg.SetAssociateOptions(false, true);
        dlg.ShowExpenseOnly = 1;
        dlg.SetAssociationLists(autoAccount, autoPayee, autoAssociation);
        dlg.SetProgress(41, 120);

        qttest::ScriptedQtRunner runner;
        runner.Queue([&](qttest::DialogDriver& d) {
            auto* vendors = d.As<QListWidget>(IDC_SN_PAYEE_LIST);
            auto* accounts = d.As<QListWidget>(IDC_SN_ACCOUNT_LIST);
            auto* ok = d.As<QPushButton>(IDOK);
            ASSERT_TRUE(vendors && accounts && ok);
            EXPECT_EQ(vendors->count(), 4);
            EXPECT_EQ(accounts->count(), 3);   // expense accounts only
            EXPECT_FALSE(ok->isEnabled());
            auto* bar = d.As<QProgressBar>(IDC_SN_PROGRESS);
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->maximum(), 120);
            EXPECT_EQ(bar->value(), 41);

            // A vendor with a remembered account moves the account selection.
            d.SelectRow(IDC_SN_PAYEE_LIST, RowOf(*vendors, "ABC Supply"));
            EXPECT_EQ(accounts->currentRow(), RowOf(*accounts, "Office Supplies"));
            EXPECT_TRUE(ok->isEnabled());

            d.SelectRow(IDC_SN_PAYEE_LIST, RowOf(*vendors, "Smith, John"));
            d.SelectRow(IDC_SN_ACCOUNT_LIST, RowOf(*accounts, "Auto:Fuel"));
            EXPECT_TRUE(ok->isEnabled());

            // Every one-line text fits its place, also the progress sentence of a
            // six-digit run.
            dlg.SetProgress(99999, 100000);
            dlg.UpdateData(false);
            dlg.Progress.SetRange32(0, 100000);
            dlg.Progress.SetPos(99999);
            EXPECT_EQ(bar->maximum(), 100000);
            EXPECT_EQ(bar->value(), 99999);
            const auto& controls = SelectNameTemplate().controls;
            for (size_t i = 0; i < controls.size(); ++i) {
                const ControlTemplate& c = controls[i];
                if (c.kind != ControlKind::Static || c.cy > 10 || c.text.IsEmpty()) continue;
                auto* label = qobject_cast<QLabel*>(c.id >= 0 ? d.Widget(c.id) : d.WidgetAt(i));
                ASSERT_TRUE(label) << c.text;
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << c.text;
            }
            auto* sentence = qobject_cast<QLabel*>(d.Widget(IDC_SN_PROGRESS_TEXT));
            ASSERT_TRUE(sentence);
            EXPECT_EQ(sentence->text(), "Converted 99999 transactions out of 100000.");
            ASSERT_TRUE(sentence->wordWrap());
            EXPECT_LE(sentence->heightForWidth(sentence->width()), sentence->height());
            EXPECT_TRUE(d.Screenshot(qttest::ScreenshotPath("select_name_dialog_large_run.png")));
            for (int id : std::initializer_list<int>{IDOK, IDC_SN_REFRESH, IDC_SN_EDIT_GUESSES, IDC_SN_SHOW_EXPENSE_ONLY}) {
                QWidget* w = d.Widget(id);
                ASSERT_TRUE(w);
                EXPECT_LE(w->sizeHint().width(), w->width() + 2) << id;
            }

            dlg.SetProgress(41, 120);
            dlg.UpdateData(false);
            dlg.Progress.SetRange32(0, 120);
            dlg.Progress.SetPos(41);
            EXPECT_TRUE(d.Screenshot(qttest::ScreenshotPath("select_name_dialog.png")));
            d.Click(IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(runner.problems.empty());
        EXPECT_EQ(runner.opened, std::vector<unsigned>{IDD_SELECT_NAME});
        EXPECT_EQ(dlg.GetSelectedPayee(), "Smith, John");
        EXPECT_EQ(dlg.GetSelectedAccount(), "Auto:Fuel");
        EXPECT_EQ(dlg.AssociateAccount, 1);
        EXPECT_EQ(dlg.ShowExpenseOnly, 1);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
