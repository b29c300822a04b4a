/*
 * Uses one selection dialog in two ways: Choose lets the user answer it, while Preselect learns
 * what it would propose. For the latter a temporary modal runner takes over DoModal, reads both
 * lists and cancels. The proposal thus comes from the dialog's own selection code, including an
 * account remembered for the payee.
 */
#include "ui/name_chooser.h"

#include "dialogs/dialog.h"
#include "dialogs/msgbox.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"

namespace {

// Stands in for whoever answers the selection dialog: notes what the dialog
// preselected and closes it unanswered, so nothing is chosen or remembered.
class CPreselectionRunner : public IModalRunner {
public:
    CPreselectionRunner() : previous_(GetModalRunner()) { SetModalRunner(this); }
    ~CPreselectionRunner() override { SetModalRunner(previous_); }
    // A copy would put the previous runner back a second time, perhaps while the original is still
    // in use.
    CPreselectionRunner(const CPreselectionRunner&) = delete;
    CPreselectionRunner& operator=(const CPreselectionRunner&) = delete;

    void RunModal(CDialog& dialog) override {
        // Emptied on each run, so names from an earlier dialog cannot pass for this one's. A
        // dialog other than the selection is cancelled as well and leaves both empty.
        payee_.Empty();
        account_.Empty();
        if (dialog.Template().resourceId == IDD_SELECT_NAME) {
            payee_ = Selected(dialog.Item<CListBox>(IDC_SN_PAYEE_LIST));
            account_ = Selected(dialog.Item<CListBox>(IDC_SN_ACCOUNT_LIST));
        }
        dialog.EndDialog(IDCANCEL);
    }
    const CString& Payee() const { return payee_; }
    const CString& Account() const { return account_; }

private:
    static CString Selected(const CListBox& list) { return list.GetCurSel() >= 0 ? list.GetText(list.GetCurSel()) : CString(); }

    IModalRunner* previous_;
    CString payee_;
    CString account_;
};

}  // namespace

bool CSelectNameChooser::Choose(const CNameQuestion& question, CNameAnswer& answer) {
    CSelectNameDlg dlg(GetMainWindow());
    dlg.SetQuestion(question);
    // Ignore also ends with OK, but with both names empty, so true with empty names means ignore
    // and false means cancel.
    if (dlg.DoModal() != IDOK) return false;
    answer.options.associateAccount = dlg.AssociateAccount == 1;
    answer.options.associatePayee = dlg.AssociatePayee == 1;
    answer.options.showExpenseOnly = dlg.ShowExpenseOnly == 1;
    answer.account = dlg.GetSelectedAccount();
    answer.payee = dlg.GetSelectedPayee();
    return true;
}

void CSelectNameChooser::Preselect(const CNameQuestion& question, CString& payee, CString& account) {
    // Must be in place before DoModal and stay until the names are copied out; its destructor
    // restores the previous runner on every way out.
    CPreselectionRunner runner;
    CSelectNameDlg dlg(GetMainWindow());
    dlg.SetQuestion(question);
    dlg.DoModal();
    payee = runner.Payee();
    account = runner.Account();
}

void InstallNameChooser() {
    // Static because the address is handed on and must stay valid after this function returns.
    static CSelectNameChooser chooser;
    SetNameChooser(&chooser);
}
