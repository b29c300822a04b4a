#include "engine/qif_transaction.h"

CQifTransaction::CQifTransaction(const CString& account) : Account(account) { Reset(); }

void CQifTransaction::Reset() {
    for (CString* field : {&SplitAmount, &SplitMemo, &SplitCategory, &Category, &Memo, &Payee, &Number,
                           &Cleared, &Amount, &Date}) {
        field->Empty();
    }
    // The address texts stay stored; the count alone says which lines exist.
    AddressCount = 0;
}

void CQifTransaction::AddAddressLine(const CString& text) {
    if (AddressCount >= kMaxAddressLines) return;
    Address[AddressCount] = text;
    ++AddressCount;
}

CString CQifTransaction::GetAddressLine(int index) const {
    if (index < 0 || index >= AddressCount) return CString();
    return Address[index];
}
