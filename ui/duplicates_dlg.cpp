/*
 * Asks what to do with transactions that were converted before. The caller passes them with
 * SetDuplicates and then calls Ask, which runs the dialog; OnInitDialog words the question and
 * fills the list from them. Each answer button ends the dialog with its own control id, and Ask
 * maps that id to a decision.
 */
#include "ui/duplicates_dlg.h"

#include <string>

#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "ui/resources.h"

// Built once, on the first call, and shared by all instances. The text and the list are therefore
// empty here and filled for each dialog in OnInitDialog.
const DialogTemplate& DuplicatesTemplate() {
    using K = ControlKind;
    using D = CDuplicatesDlg;
    static const DialogTemplate tpl = [] {
        DialogTemplate t;
        t.resourceId = IDD_DUPLICATES;
        t.caption = "Transactions Converted Before";
        t.cx = 280;
        t.cy = 118;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        t.controls = {
            {D::IDC_DUP_TEXT, K::Static, "", 7, 7, 266, 26, 0, 0},
            // Only shown: the focus starts on the safer answer, the default.
            {D::IDC_DUP_LIST, K::ListBox, "", 7, 36, 266, 56, WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0},
            {D::IDC_DUP_LEAVE_OUT, K::PushButton, "&Leave Them Out", 7, 97, 66, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
            {D::IDC_DUP_CONVERT_ALL, K::PushButton, "Convert &All", 78, 97, 66, 14, WS_TABSTOP, 0},
            {IDCANCEL, K::PushButton, "Cancel", 223, 97, 50, 14, WS_TABSTOP, 0},
        };
        return t;
    }();
    return tpl;
}

CDuplicatesDlg::CDuplicatesDlg(CDialog* parent) : CDialog(DuplicatesTemplate(), parent) {
    // answer is captured by value, since the loop variable is gone when a button is clicked.
    for (int answer : {IDC_DUP_CONVERT_ALL, IDC_DUP_LEAVE_OUT})
        OnNotify(answer, NotifyCode::Clicked, [this, answer] { EndDialog(answer); });
}

bool CDuplicatesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const size_t n = Duplicates.size();
    GetDlgItem(IDC_DUP_TEXT)
        ->SetWindowText(std::to_string(n) + (n == 1 ? " transaction of this input file was" : " transactions of this input file were") +
                        " converted before. QuickBooks would import " + (n == 1 ? "it" : "them") +
                        " a second time: convert " + (n == 1 ? "it" : "them") + " again, or leave " +
                        (n == 1 ? "it" : "them") + " out?");
    CStringArray lines;
    // Seven duplicates give five lines and "... and 2 more"; exactly five give no closing line.
    for (size_t i = 0; i < n && i < kListed; ++i) lines.Add(DescribeDuplicate(Duplicates[i]));
    if (n > kListed) lines.Add("... and " + std::to_string(n - kListed) + " more");
    Item<CListBox>(IDC_DUP_LIST).SetItems(lines);
    return true;
}

void CDuplicatesDlg::OnHelp() { WinHelp(HELP_TOPIC_MESSAGES, HELP_CONTEXT); }

// Any result but the two answers, such as Cancel, means Stop, so nothing is converted without an
// explicit choice.
CDuplicateGuard::Decision CDuplicatesDlg::Ask() {
    switch (DoModal()) {
    case IDC_DUP_CONVERT_ALL: return CDuplicateGuard::Decision::ConvertAll;
    case IDC_DUP_LEAVE_OUT: return CDuplicateGuard::Decision::LeaveOut;
    default: return CDuplicateGuard::Decision::Stop;
    }
}
