#include "resolution/automatic_resolution.h"

#include "lists/quickbooks_lists.h"
#include "resolution/association_list.h"

namespace {

CString LookupIn(const CAssociationList* list, const CString& key) {
    return list != nullptr ? list->Lookup(key) : CString();
}

CString WithoutDigits(const CString& text) {
    CString out;
    for (char c : text)
        if (c < '0' || c > '9') out += c;
    return out;
}

}  // namespace

void SetAccountText(const CString& category, const CString& memo, CString& text) {
    // Assigned, not built and moved: a caller's string keeps its room.
    if (category.IsEmpty())
        text = WithoutDigits(memo);
    else
        text = category;
}

CString ResolveVendor(const CQuickBooksLists* lists, const CAssociationList* payeeGuesses, const CString& payeeText) {
    if (lists == nullptr) return CString();
    CString vendor = lists->FindVendor(payeeText);
    // The remembered value is in upper case; the vendor list gives it back
    // in the spelling the export file uses.
    if (vendor.IsEmpty()) vendor = lists->FindVendor(LookupIn(payeeGuesses, payeeText));
    return vendor;
}

CString ResolveAccountName(const CQuickBooksLists* lists, const CAssociationList* accountGuesses,
                           const CString& accountText) {
    if (lists == nullptr) return CString();
    CString account = lists->FindAccount(accountText);
    if (account.IsEmpty()) account = lists->FindAccount(LookupIn(accountGuesses, accountText));
    return account;
}

CString BestVendorGuess(const CQuickBooksLists* lists, const CString& payeeText, const CString& vendor) {
    if (!vendor.IsEmpty()) return vendor;
    if (lists != nullptr) {
        CString guess = lists->GuessVendor(payeeText);
        if (!guess.IsEmpty()) return guess;
    }
    return payeeText;
}

CString BestAccountNameGuess(const CQuickBooksLists* lists, const CAssociationList* payeeAccounts,
                             const CString& accountText, const CString& account, const CString& vendor) {
    if (!account.IsEmpty()) return account;
    if (!accountText.IsEmpty() && lists != nullptr) {
        CString guess = lists->GuessAccount(accountText);
        if (!guess.IsEmpty()) return guess;
    }
    if (!vendor.IsEmpty()) {
        // The account last written with this vendor, in its remembered form.
        CString guess = LookupIn(payeeAccounts, vendor);
        if (!guess.IsEmpty()) return guess;
    }
    return accountText;
}
