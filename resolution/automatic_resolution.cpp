/*
 * Turns a record's payee and account texts into names from the QuickBooks lists. A text is
 * searched in the lists first; if that gives nothing, its remembered association goes through the
 * same list search, so what comes out is still a name the lists gave. The overloads that return a
 * string wrap those that fill the caller's. The two Best functions start from the resolved name
 * and fall back step by step to the raw text.
 */
#include "resolution/automatic_resolution.h"

#include "lists/quickbooks_lists.h"
#include "resolution/association_list.h"

namespace {

// A null list gives an empty text, which callers take as nothing remembered.
CString LookupIn(const CAssociationList* list, const CString& key) {
    return list != nullptr ? list->Lookup(key) : CString();
}

// Drops the digits 0 to 9 and keeps all other characters, so "SHOP 12 A" becomes "SHOP  A" with
// both blanks.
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

void ResolveVendor(const CQuickBooksLists* lists, const CAssociationList* payeeGuesses, const CString& payeeText,
                   CString& vendor) {
    // Cleared before payeeText is read, so the two must not be the same string.
    vendor.clear();
    if (lists == nullptr) return;
    vendor.assign(lists->FindVendorName(payeeText));
    // The remembered value is in upper case; the vendor list gives it back
    // in the spelling the export file uses.
    if (vendor.IsEmpty()) vendor.assign(lists->FindVendorName(LookupIn(payeeGuesses, payeeText)));
}

void ResolveAccountName(const CQuickBooksLists* lists, const CAssociationList* accountGuesses,
                        const CString& accountText, CString& account) {
    account.clear();
    if (lists == nullptr) return;
    account.assign(lists->FindAccountName(accountText));
    if (account.IsEmpty()) account.assign(lists->FindAccountName(LookupIn(accountGuesses, accountText)));
}

CString ResolveVendor(const CQuickBooksLists* lists, const CAssociationList* payeeGuesses, const CString& payeeText) {
    CString vendor;
    ResolveVendor(lists, payeeGuesses, payeeText, vendor);
    return vendor;
}

CString ResolveAccountName(const CQuickBooksLists* lists, const CAssociationList* accountGuesses,
                           const CString& accountText) {
    CString account;
    ResolveAccountName(lists, accountGuesses, accountText, account);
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
    // Without an account text there is nothing to guess from, and the vendor's last account is
    // tried next.
    if (!accountText.IsEmpty() && lists != nullptr) {
        CString guess = lists->GuessAccount(accountText);
        if (!guess.IsEmpty()) return guess;
    }
    if (!vendor.IsEmpty()) {
        // The account last written with this vendor, in its remembered form.
        CString guess = LookupIn(payeeAccounts, vendor);
        if (!guess.IsEmpty()) return guess;
    }
    // Can still be empty, when the record had no account text and no step above found one.
    return accountText;
}
