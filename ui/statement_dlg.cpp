/*
 * Lists the card statements of one input file and hands back the position of the one picked.
 * SetStatements must come before the dialog opens, because OnInitDialog builds the rows from that
 * copy; OnOK then puts the selected row in Chosen and closes the dialog.
 */
#include "ui/statement_dlg.h"

#include <string>

#include "dialogs/msgbox.h"
#include "ui/resources.h"

const DialogTemplate& StatementTemplate() {
    using K = ControlKind;
    using D = CStatementDlg;
    static const DialogTemplate tpl = [] {
        DialogTemplate t;
        t.resourceId = IDD_CHOOSE_STATEMENT;
        t.caption = "Choose a Card Statement";
        t.cx = 210;
        t.cy = 116;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        t.controls = {
            {D::IDC_ST_TEXT, K::Static, "", 7, 7, 196, 18, 0, 0},
            {D::IDC_ST_LIST, K::ListBox, "", 7, 28, 196, 62, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 0},
            {IDOK, K::PushButton, "OK", 7, 95, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
            {IDCANCEL, K::PushButton, "Cancel", 62, 95, 50, 14, WS_TABSTOP, 0},
            {ID_HELP, K::PushButton, "&Help", 153, 95, 50, 14, WS_TABSTOP, 0},
        };
        return t;
    }();
    return tpl;
}

CStatementDlg::CStatementDlg(CDialog* parent) : CDialog(StatementTemplate(), parent) {
    OnNotify(IDC_ST_LIST, NotifyCode::DblClk, [this] { OnOK(); });
}

CString CStatementDlg::LineOf(const CStatementChoice& statement) {
    // Only a count of exactly 1 takes the singular: "1234" with 1 gives "...1234 (1 transaction)",
    // with 0 "...1234 (0 transactions)".
    return "..." + statement.lastFour + " (" + std::to_string(statement.transactions) +
           (statement.transactions == 1 ? " transaction)" : " transactions)");
}

bool CStatementDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    GetDlgItem(IDC_ST_TEXT)
        ->SetWindowText("The input file holds " + std::to_string(Statements.size()) +
                        " card statements. Choose the one to convert:");
    CStringArray lines;
    // The rows keep the order of Statements, so a row number is also a statement's position; OnOK
    // relies on this.
    for (const CStatementChoice& statement : Statements) lines.Add(LineOf(statement));
    auto& list = Item<CListBox>(IDC_ST_LIST);
    list.SetItems(lines);
    list.SetCurSel(0);
    return true;
}

void CStatementDlg::OnOK() {
    const int selected = Item<CListBox>(IDC_ST_LIST).GetCurSel();
    // Without a selection the dialog stays open; cast to size_t, -1 would become a huge position.
    if (selected < 0) return;
    Chosen = static_cast<size_t>(selected);
    EndDialog(IDOK);
}
