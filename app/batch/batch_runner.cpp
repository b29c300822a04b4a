/*
 * Answers modal dialogs for a run without a window. While an instance lives it is the installed
 * modal runner, so dialogs come to RunModal; the selection dialog goes on to Answer, which applies
 * the policy or starts the terminal dialogue. The prompt count and the note that the policy
 * cancelled build up over the instance's lifetime.
 */
#include "app/batch/batch_runner.h"

#include "app/batch/terminal.h"
#include "dialogs/msgbox.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"

CBatchModalRunner::CBatchModalRunner(UnresolvedPolicy policy, CTerminal* terminal, CProgressLine* progress)
    : previous_(GetModalRunner()), policy_(policy), terminal_(terminal), progress_(progress) {
    SetModalRunner(this);
}

// Puts back the runner found at construction, so nested instances must be destroyed in reverse
// order of their creation.
CBatchModalRunner::~CBatchModalRunner() { SetModalRunner(previous_); }

void CBatchModalRunner::RunModal(CDialog& dialog) {
    if (dialog.Template().resourceId == IDD_SELECT_NAME) {
        ++prompts_;
        Answer(dialog);
    }
    // Any other dialog, or one the answer left open, is closed as by Escape.
    if (!dialog.HasEnded()) dialog.UserEscape();
    // Fallback for a dialog that Escape did not end.
    if (!dialog.HasEnded()) dialog.EndDialog(IDCANCEL);
}

void CBatchModalRunner::Answer(CDialog& dialog) {
    // Nothing is remembered unless the user asks for it at this prompt.
    for (int box : {IDC_SN_ASSOCIATE_PAYEE, IDC_SN_ASSOCIATE_ACCOUNT})
        if (dialog.Item<CButton>(box).GetCheck() != 0) dialog.UserSetCheck(box, 0);

    if (progress_ && policy_ != UnresolvedPolicy::Ask)
        progress_->Show(dialog.Item<CWndControl>(IDC_SN_PROGRESS_TEXT).GetWindowText());

    switch (policy_) {
    case UnresolvedPolicy::Ask:
        if (terminal_) {
            AskOnTerminal(dialog, *terminal_);
            return;
        }
        // Ask without a terminal has nobody to ask, so it counts as a cancel by the policy, not by
        // the user.
        cancelledByPolicy_ = true;
        dialog.UserClick(IDCANCEL);
        return;
    case UnresolvedPolicy::Guess: {
        // A negative index means no selection, while 0 is the first entry: payee 0 with account -1
        // goes to Ignore.
        bool bothGuessed = dialog.Item<CListBox>(IDC_SN_PAYEE_LIST).GetCurSel() >= 0 &&
                           dialog.Item<CListBox>(IDC_SN_ACCOUNT_LIST).GetCurSel() >= 0;
        if (bothGuessed) dialog.UserClick(IDOK);
        // Also reached when the dialog stayed open after OK.
        if (!dialog.HasEnded()) dialog.UserClick(IDC_SN_IGNORE);
        return;
    }
    case UnresolvedPolicy::Ignore:
        dialog.UserClick(IDC_SN_IGNORE);
        return;
    case UnresolvedPolicy::Cancel:
        cancelledByPolicy_ = true;
        dialog.UserClick(IDCANCEL);
        return;
    }
}
