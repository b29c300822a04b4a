// The selection dialog on real widgets: a bookkeeper's clicks reach the
// dialog's handlers and the choice comes back as picked.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>   // before the test support header, which uses it
#include <QListView>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>

#include "dialogs/msgbox.h"
#include "engine/qif_transaction.h"
#include "lists/quickbooks_lists.h"
#include "platform/profile.h"
#include "qt/qt_test_support.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/program_identity.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"

namespace {

// Opens the selection dialog modally with a queued script and checks what clicks, long names and a
// resize do to its widgets and its results. Each test sets the profile path, writes a small export
// file, loads the lists from it and passes them to the dialog before DoModal. The first test reads
// the choice from the dialog afterwards; the second opens two dialogs in turn, and the size
// travels between them through the profile. Rows are found by their exact text, and an absent text
// gives -1, which SelectRow ignores.
int RowOf(const QListView& list, const QString& text) {
    return static_cast<int>(qttest::ListTexts(list).indexOf(text));
}

// Points the profile at the test's folder for as long as it lives.
struct ProfileIn {
    // Instances must not be nested: the destructor sets a default path, not the one that was in
    // force before.
    explicit ProfileIn(const std::string& path) { SetProfilePath(path); }
    ~ProfileIn() { SetProfilePath(CString()); }
};

TEST(SelectNameQt, ClickingAVendorAnAccountAndOkReturnsThem) {
    testsupport::TempDir dir;
    // Declared after dir and so destroyed before it: the profile path is reset while the folder
    // object still exists.
    ProfileIn profile(dir.file("veltrane.INI"));
    // Lives outside the inner block, so it also records boxes raised while the dialog and the
    // association lists are destroyed.
    CMessageBoxRecorder boxes;
    const std::string exportPath = dir.file("export.iif");
    // Three EXP accounts, one CCARD account and four vendors give the row counts checked below.
    // The quoted vendor is expected back as Smith, John without its quotes, and another name holds
    // a two-byte UTF-8 letter.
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
        // Declared before the dialog that is given them, so they outlive it.
        CAssociationList autoAccount("AutoAccount"), autoPayee("AutoPayee"), autoAssociation("AutoAssocation");
        // This remembered pair is what lets a click on ABC Supply alone select Office Supplies in
        // the script.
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
        // The guess is the raw payee text, which is none of the four vendors, and the account
        // guess is empty, so the dialog opens without a complete choice and OK is disabled.
        dlg.SetGuesses("SHELL 0815 SPRINGFIELD", "");
        dlg.SetAssociateOptions(false, true);
        // Leaves three of the four accounts in the list; Visa is a CCARD account and drops out.
        dlg.ShowExpenseOnly = 1;
        dlg.SetAssociationLists(autoAccount, autoPayee, autoAssociation);
        dlg.SetProgress(41, 120);

        qttest::ScriptedQtRunner runner;
        runner.Queue([&](qttest::DialogDriver& d) {
            auto* vendors = d.As<QListView>(IDC_SN_PAYEE_LIST);
            auto* accounts = d.As<QListView>(IDC_SN_ACCOUNT_LIST);
            auto* ok = d.As<QPushButton>(IDOK);
            ASSERT_TRUE(vendors && accounts && ok);
            EXPECT_EQ(vendors->model()->rowCount(), 4);
            EXPECT_EQ(accounts->model()->rowCount(), 3);   // expense accounts only
            EXPECT_FALSE(ok->isEnabled());
            auto* bar = d.As<QProgressBar>(IDC_SN_PROGRESS);
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->maximum(), 120);
            EXPECT_EQ(bar->value(), 41);

            // A vendor with a remembered account moves the account selection.
            d.SelectRow(IDC_SN_PAYEE_LIST, RowOf(*vendors, "ABC Supply"));
            EXPECT_EQ(accounts->currentIndex().row(), RowOf(*accounts, "Office Supplies"));
            EXPECT_TRUE(ok->isEnabled());

            // Picks a pair other than the remembered one, so the names returned at the end can
            // only come from these two clicks.
            d.SelectRow(IDC_SN_PAYEE_LIST, RowOf(*vendors, "Smith, John"));
            d.SelectRow(IDC_SN_ACCOUNT_LIST, RowOf(*accounts, "Auto:Fuel"));
            EXPECT_TRUE(ok->isEnabled());

            // Every one-line text fits its place, also the progress sentence of a
            // six-digit run.
            dlg.SetProgress(99999, 100000);
            dlg.UpdateData(false);
            // The range goes first, because 99999 lies outside the former range of 0 to 120.
            dlg.Progress.SetRange32(0, 100000);
            dlg.Progress.SetPos(99999);
            EXPECT_EQ(bar->maximum(), 100000);
            EXPECT_EQ(bar->value(), 99999);
            const auto& controls = SelectNameTemplate().controls;
            for (size_t i = 0; i < controls.size(); ++i) {
                const ControlTemplate& c = controls[i];
                // Taller statics may wrap, so a check of plain width would not suit them; those
                // over 10 dialog units high are skipped, as are empty ones.
                if (c.kind != ControlKind::Static || c.cy > 10 || c.text.IsEmpty()) continue;
                // Entries with a negative id cannot be looked up by id and are found by their
                // place in the template, so i must stay the template's own index.
                auto* label = qobject_cast<QLabel*>(c.id >= 0 ? d.Widget(c.id) : d.WidgetAt(i));
                ASSERT_TRUE(label) << c.text;
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << c.text;
            }
            auto* sentence = qobject_cast<QLabel*>(d.Widget(IDC_SN_PROGRESS_TEXT));
            ASSERT_TRUE(sentence);
            EXPECT_EQ(sentence->text(), "Converted 99999 transactions out of 100000.");
            // Wrapping is asserted before the height is compared: a single line could fit in
            // height and still be cut off at the side.
            ASSERT_TRUE(sentence->wordWrap());
            EXPECT_LE(sentence->heightForWidth(sentence->width()), sentence->height());
            EXPECT_TRUE(d.Screenshot(qttest::ScreenshotPath("select_name_dialog_large_run.png")));
            for (int id : std::initializer_list<int>{IDOK, IDC_SN_REFRESH, IDC_SN_EDIT_GUESSES, IDC_SN_SHOW_EXPENSE_ONLY}) {
                QWidget* w = d.Widget(id);
                ASSERT_TRUE(w);
                // Two pixels of tolerance: a hint of 102 passes for a widget 100 wide, 103 does
                // not.
                EXPECT_LE(w->sizeHint().width(), w->width() + 2) << id;
            }

            // Back to the small run, so that the second screenshot shows the numbers the dialog
            // was opened with.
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
        // The script clicks no check box, so both values must come back set without any help from
        // it.
        EXPECT_EQ(dlg.AssociateAccount, 1);
        EXPECT_EQ(dlg.ShowExpenseOnly, 1);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The tooltip a list shows for the row under the mouse; empty when none.
QString TooltipOver(QListView& list, int row) {
    const QModelIndex item = list.model()->index(row, 0);
    // A row scrolled out of view has its rectangle outside the viewport, so it is brought in
    // before the point is taken.
    list.scrollTo(item);
    const QPoint at = list.visualRect(item).center();
    // A tooltip is hidden with a delay: what the list shows replaces this one.
    const QString before = QStringLiteral("(no tooltip)");
    QToolTip::showText(list.viewport()->mapToGlobal(at), before, list.viewport());
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    // sendEvent returns after the event was handled, so the tooltip's state can be read on the
    // next line without waiting.
    QCoreApplication::sendEvent(list.viewport(), &help);
    // If the list shows its own text, that has replaced the placeholder and is returned. If the
    // tooltip was hidden or still reads "(no tooltip)", the list had nothing to show and the
    // result is empty.
    const QString shown = QToolTip::isVisible() && QToolTip::text() != before ? QToolTip::text() : QString();
    QToolTip::hideText();
    return shown;
}

// Names as long as real charts of accounts have them: the lists cut them at
// the template's size, scroll and show them in a tooltip; made larger, the
// dialog shows them whole, and it opens at that size the next time.
TEST(SelectNameQt, ResizedTheListsShowLongNamesWholeAndTheSizeIsRemembered) {
    testsupport::TempDir dir;
    ProfileIn profile(dir.file("veltrane.INI"));
    CMessageBoxRecorder boxes;
    const std::string exportPath = dir.file("export.iif");
    const QString longAccount = QStringLiteral("Automobile:Maintenance & Repair:Tires and Wheel Alignment");
    const QString longVendor = QStringLiteral("Northwestern Regional Office Furniture Wholesale");
    testsupport::WriteFile(exportPath, "!ACCNT\tNAME\tREFNUM\tTIMESTAMP\tACCNTTYPE\r\n"
                                       "ACCNT\tAuto\t1\t0\tEXP\r\n"
                                       "ACCNT\t" + longAccount.toStdString() + "\t2\t0\tEXP\r\n"
                                       "ACCNT\tVisa\t4\t0\tCCARD\r\n"
                                       "!VEND\tNAME\r\n"
                                       "VEND\tAce\r\n"
                                       "VEND\t" + longVendor.toStdString() + "\r\n");
    CQuickBooksLists lists;
    lists.SetFileName(exportPath);
    ASSERT_TRUE(lists.Load());
    CAssociationList autoAccount("AutoAccount"), autoPayee("AutoPayee"), autoAssociation("AutoAssocation");
    // Each call makes a new dialog and a new runner, so a size can reach the second opening only
    // through something kept outside the dialog. The lists and the profile are shared by both
    // calls.
    auto open = [&](const std::function<void(qttest::DialogDriver&)>& script) {
        CQifTransaction record("Visa");
        record.Payee = "NORTHWESTERN REGIONAL OFFICE FURNITURE WHOLESALE STORE 0042 PORTLAND";
        CSelectNameDlg dlg;
        dlg.SetTransaction(record);
        dlg.SetQuickBooksLists(lists);
        dlg.SetGuesses("", "");
        dlg.SetAssociationLists(autoAccount, autoPayee, autoAssociation);
        qttest::ScriptedQtRunner runner;
        runner.Queue(script);
        dlg.DoModal();
        EXPECT_TRUE(runner.problems.empty());
    };
    const DialogTemplate& t = SelectNameTemplate();
    QSize resized;
    open([&](qttest::DialogDriver& d) {
        auto* vendors = d.As<QListView>(IDC_SN_PAYEE_LIST);
        auto* accounts = d.As<QListView>(IDC_SN_ACCOUNT_LIST);
        ASSERT_TRUE(vendors && accounts);
        for (int id : std::initializer_list<int>{IDC_SN_PAYEE_LIST, IDC_SN_ACCOUNT_LIST, IDOK, IDC_SN_EDIT_GUESSES, IDC_SN_PAYEE})
            EXPECT_EQ(d.Geometry(id), d.ExpectedRect(id)) << id;   // the template's size first
        // A dialog of fixed size would have equal minimum and maximum widths.
        EXPECT_LT(d.View().minimumWidth(), d.View().maximumWidth());
        QCoreApplication::processEvents();   // the lists lay out their items
        const int longRow = RowOf(*accounts, longAccount);
        // RowOf gives -1 for a missing name, which would make the tooltip checks below
        // meaningless.
        ASSERT_GE(longRow, 0);
        // Establishes that the name really is cut off at this size; the scroll range and the
        // tooltip checked next depend on it.
        EXPECT_GT(accounts->fontMetrics().horizontalAdvance(longAccount), accounts->viewport()->width());
        EXPECT_GT(accounts->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(TooltipOver(*accounts, longRow), longAccount);
        EXPECT_EQ(TooltipOver(*accounts, RowOf(*accounts, "Auto")), QString());
        EXPECT_EQ(TooltipOver(*vendors, RowOf(*vendors, longVendor)), longVendor);
        // The payee is too long for its field: the tooltip has it whole.
        EXPECT_EQ(d.Widget(IDC_SN_PAYEE)->toolTip(), "NORTHWESTERN REGIONAL OFFICE FURNITURE WHOLESALE STORE 0042 PORTLAND");
        EXPECT_EQ(d.Widget(IDC_SN_DATE)->toolTip(), QString());

        // The frame is taken by position, as the first group box in the template. Without one,
        // frame ends equal to the number of controls and the ASSERT stops before WidgetAt is
        // called.
        size_t frame = 0;
        while (frame < t.controls.size() && t.controls[frame].kind != ControlKind::GroupBox) ++frame;
        ASSERT_LT(frame, t.controls.size());
        // Copies taken before the resize, since the expected places are offsets from them.
        const QRect okBefore = d.Geometry(IDOK), groupBefore = d.WidgetAt(frame)->geometry();
        const QSize before = d.View().size();
        d.View().resize(before + QSize(400, 120));
        QCoreApplication::processEvents();
        resized = d.View().size();
        EXPECT_EQ(resized, before + QSize(400, 120));
        for (QListView* list : {vendors, accounts}) {
            // The two lists stand side by side and share the extra 400 pixels, 200 each, while
            // each takes the full 120 in height. Both are measured against the vendor list's
            // rectangle, so the template must give them the same size.
            EXPECT_EQ(list->width(), d.ExpectedRect(IDC_SN_PAYEE_LIST).width() + 200);
            EXPECT_EQ(list->height(), d.ExpectedRect(IDC_SN_PAYEE_LIST).height() + 120);
        }
        // OK moves down with the bottom edge but not sideways; the frame below moves right by the
        // full 400 and keeps its size.
        EXPECT_EQ(d.Geometry(IDOK), okBefore.translated(0, 120));
        EXPECT_EQ(d.WidgetAt(frame)->geometry(), groupBefore.translated(400, 0));   // the transaction's frame
        // Asks for 8 pixels to spare beyond the bare text, so that the name does not just barely
        // fit.
        EXPECT_LE(accounts->fontMetrics().horizontalAdvance(longAccount) + 8, accounts->viewport()->width());
        EXPECT_EQ(accounts->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(TooltipOver(*accounts, longRow), QString());   // shown whole: no tooltip
        EXPECT_TRUE(d.Screenshot(qttest::ScreenshotPath("select_name_resized.png")));
        d.Click(IDCANCEL);
    });
    // The dialog was closed with Cancel, so the size has to be stored on that way out too, not
    // only after OK.
    const CString stored = GetProfileString(kProfileSection, "SelectDialogSize", "");
    int cx = 0, cy = 0;
    ASSERT_EQ(std::sscanf(stored.c_str(), "%d,%d", &cx, &cy), 2) << stored;
    // Held against the template's size, which is in dialog units, and not against resized, which
    // is in pixels.
    EXPECT_GT(cx, t.cx);
    EXPECT_GT(cy, t.cy);
    open([&](qttest::DialogDriver& d) {
        // As large as the screen allows (the offscreen one is small).
        const QSize room = d.View().screen()->availableGeometry().size();
        // The minimum is applied last and wins over the screen. For example, 1100 by 600 on a
        // screen of 800 by 800 becomes 800 by 600, and a minimum width of 900 would make it 900 by
        // 600.
        EXPECT_EQ(d.View().size(), resized.boundedTo(room).expandedTo(d.View().minimumSize()));
        // The check above would also hold if the expected size had shrunk to the minimum; this one
        // shows that the dialog really opened wider.
        EXPECT_GT(d.View().width(), d.View().minimumWidth());
        d.Click(IDCANCEL);
    });
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
