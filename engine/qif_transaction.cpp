#include "engine/qif_transaction.h"

CQifTransaction::CQifTransaction(const CString& account) : Account(account) { Reset(); }

void CQifTransaction::Reset() {
    for (CString* field : {&SplitAmount, &SplitMemo, &SplitCategory, &Category, &Memo, &Payee, &Number,
                           &Cleared, &Amount, &Date}) {
        field->Empty();
    }
    // The address texts stay stored; the count alone says which lines exist.
    AddressCount = 0;
    // One record with very many splits should not keep its room for the
    // rest of the run.
    constexpr size_t kKeptSplitRoom = 64;
    if (Splits.capacity() > kKeptSplitRoom)
        std::vector<CQifSplit>().swap(Splits);
    else
        Splits.clear();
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

CQifSplit& CQifTransaction::CurrentSplit() {
    if (Splits.empty()) Splits.emplace_back();
    return Splits.back();
}

void CQifTransaction::AddSplitCategory(const CString& text) {
    Splits.push_back(CQifSplit{text, CString(), CString()});
    SplitCategory = text;
}

void CQifTransaction::AddSplitMemo(const CString& text) {
    CurrentSplit().Memo = text;
    SplitMemo = text;
}

void CQifTransaction::AddSplitAmount(const CString& text) {
    CurrentSplit().Amount = text;
    SplitAmount = text;
}
