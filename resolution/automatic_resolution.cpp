#include "engine/qif_converter.h"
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

CString CQifConverter::ResolvePayee(const CQifTransaction& record, CString& payeeText) const {
    payeeText = record.Payee;
    if (Lists == nullptr) return CString();
    CString vendor = Lists->FindVendor(payeeText);
    // The remembered value is in upper case; the vendor list gives it back
    // in the spelling the export file uses.
    if (vendor.IsEmpty()) vendor = Lists->FindVendor(LookupIn(PayeeGuesses, payeeText));
    return vendor;
}

CString CQifConverter::ResolveAccount(const CQifTransaction& record, CString& accountText) const {
    // Assigned, not built and moved: a caller's string keeps its room.
    if (record.Category.IsEmpty())
        accountText = WithoutDigits(record.Memo);
    else
        accountText = record.Category;
    if (Lists == nullptr) return CString();
    CString account = Lists->FindAccount(accountText);
    if (account.IsEmpty()) account = Lists->FindAccount(LookupIn(AccountGuesses, accountText));
    return account;
}

CString CQifConverter::BestPayeeGuess(const CQifTransaction& record, const CString& payeeText,
                                      const CString& vendor) const {
    if (!vendor.IsEmpty()) return vendor;
    if (Lists != nullptr) {
        CString guess = Lists->GuessVendor(record.Payee);
        if (!guess.IsEmpty()) return guess;
    }
    return payeeText;
}

CString CQifConverter::BestAccountGuess(const CQifTransaction&, const CString& accountText, const CString& account,
                                        const CString& vendor) const {
    if (!account.IsEmpty()) return account;
    if (!accountText.IsEmpty() && Lists != nullptr) {
        CString guess = Lists->GuessAccount(accountText);
        if (!guess.IsEmpty()) return guess;
    }
    if (!vendor.IsEmpty()) {
        // The account last written with this vendor, in its remembered form.
        CString guess = LookupIn(PayeeAccounts, vendor);
        if (!guess.IsEmpty()) return guess;
    }
    return accountText;
}
