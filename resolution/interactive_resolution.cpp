#include "engine/qif_converter.h"
#include "lists/quickbooks_lists.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "ui/select_name_dlg.h"

bool CQifConverter::PromptForNames(const CQifTransaction& record, const CString& payeeGuess,
                                   const CString& accountGuess, CString& chosenPayee, CString& chosenAccount) {
    CSelectNameDlg dlg(GetMainWindow());
    dlg.SetTransaction(record);
    dlg.SetQuickBooksLists(*Lists);
    dlg.SetGuesses(payeeGuess, accountGuess);   // it trims them
    dlg.SetAssociateOptions(AssociatePayee, AssociateAccount);
    dlg.ShowExpenseOnly = ShowExpenseOnly ? 1 : 0;
    dlg.SetAssociationLists(*AccountGuesses, *PayeeGuesses, *PayeeAccounts);
    dlg.SetProgress(ReadCount, TotalCount);

    if (dlg.DoModal() != IDOK) return false;   // the options stay as they were

    AssociateAccount = dlg.AssociateAccount == 1;
    AssociatePayee = dlg.AssociatePayee == 1;
    ShowExpenseOnly = dlg.ShowExpenseOnly == 1;

    // The lists show names without their enclosing quotes; write them the
    // way the export file spells them.
    CString account = dlg.GetSelectedAccount();
    CString payee = dlg.GetSelectedPayee();
    if (!account.IsEmpty()) account = Lists->FindAccount(account);
    if (!payee.IsEmpty()) payee = Lists->FindVendor(payee);
    chosenAccount = account;
    chosenPayee = payee;
    return true;
}
