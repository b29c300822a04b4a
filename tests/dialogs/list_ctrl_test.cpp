// The list view control without a display: the table it holds, its sort
// mark, and heading clicks that reach the dialog only while it runs.
#include "dialogs/list_ctrl.h"

#include <gtest/gtest.h>

#include <vector>

#include "dialogs/msgbox.h"

namespace {

enum : int { IDC_TABLE = 200 };

DialogTemplate TableTemplate() {
    DialogTemplate t;
    t.resourceId = 310;
    t.caption = "Table";
    t.cx = 200;
    t.cy = 120;
    t.controls = {
        {IDC_TABLE, ControlKind::ListView, "", 5, 5, 190, 90, WS_BORDER | WS_TABSTOP, 0},
        {IDCANCEL, ControlKind::PushButton, "Close", 150, 100, 45, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    };
    return t;
}

class TableDlg : public CDialog {
public:
    TableDlg() : CDialog(TableTemplate()) {
        OnNotify(IDC_TABLE, NotifyCode::ColumnClick, [this] { clicked.push_back(Table().ClickedColumn()); });
    }
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        Table().InsertColumn({"Name", 80, false});
        Table().InsertColumn({"Count", 30, true});
        Table().SetRows({{"b", "2"}, {"a"}});
        return true;
    }
    CListCtrl& Table() const { return Item<CListCtrl>(IDC_TABLE); }
    std::vector<int> clicked;
};

TEST(ListCtrl, HoldsItsTableAndTellsTheDialogOfHeadingClicks) {
    CScriptedRunner runner;
    TableDlg dialog;
    runner.Queue([&](CDialog& d) {
        CListCtrl& table = dialog.Table();
        ASSERT_EQ(table.Kind(), ControlKind::ListView);
        EXPECT_EQ(table.Columns().size(), 2u);
        EXPECT_TRUE(table.Columns()[1].alignRight);
        EXPECT_EQ(table.GetItemCount(), 2);
        EXPECT_EQ(table.GetItemText(0, 1), "2");
        EXPECT_EQ(table.GetItemText(1, 1), "");    // a short row
        EXPECT_EQ(table.GetItemText(2, 0), "");    // past the end
        EXPECT_EQ(table.SortColumn(), -1);
        table.SetSortMark(1, false);
        EXPECT_EQ(table.SortColumn(), 1);
        EXPECT_FALSE(table.SortAscending());
        table.UserClickColumn(1);
        table.UserClickColumn(0);
        table.UserClickColumn(5);   // no such heading
        table.EnableWindow(false);
        table.UserClickColumn(0);   // a disabled control takes no click
        d.UserClick(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.clicked, (std::vector<int>{1, 0}));
    EXPECT_TRUE(runner.problems.empty());
    // A dialog that has ended hears nothing more.
    dialog.Table().UserClickColumn(0);
    EXPECT_EQ(dialog.clicked.size(), 2u);
}

}  // namespace
