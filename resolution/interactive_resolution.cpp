#include "resolution/interactive_resolution.h"

#include "lists/quickbooks_lists.h"

namespace {

INameChooser* g_chooser = nullptr;

}  // namespace

void SetNameChooser(INameChooser* chooser) { g_chooser = chooser; }
INameChooser* GetNameChooser() { return g_chooser; }

bool AskForNames(const CNameQuestion& question, CPromptOptions& options, CString& chosenPayee,
                 CString& chosenAccount) {
    CNameAnswer answer;
    answer.options = question.options;
    if (g_chooser == nullptr || !g_chooser->Choose(question, answer)) return false;   // the options stay as they were
    options = answer.options;

    // The lists show names without their enclosing quotes; write them the
    // way the export file spells them.
    CString account = answer.account;
    CString payee = answer.payee;
    if (!account.IsEmpty()) account = question.lists->FindAccount(account);
    if (!payee.IsEmpty()) payee = question.lists->FindVendor(payee);
    chosenAccount = account;
    chosenPayee = payee;
    return true;
}
