#include "engine/qif_transaction.h"

CQifTransaction::CQifTransaction(const CString& account) : Account(account) { Reset(); }

void CQifTransaction::Reset() {
    // The fields keep their room for the next record, unless a huge value
    // made it large.
    constexpr size_t kKeptRoom = 64 * 1024;
    for (CString* field : {&SplitAmount, &SplitMemo, &SplitCategory, &Category, &Memo, &Payee, &Number,
                           &Cleared, &Amount, &Date, &Fitid}) {
        if (field->capacity() > kKeptRoom) CString().swap(*field);
        else field->Empty();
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

void CQifTransaction::AddAddressLine(std::string_view text) {
    if (AddressCount >= kMaxAddressLines) return;
    Address[AddressCount].assign(text);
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

void CQifTransaction::AddSplitCategory(std::string_view text) {
    Splits.push_back(CQifSplit{CString(text), CString(), CString()});
    SplitCategory.assign(text);
}

void CQifTransaction::AddSplitMemo(std::string_view text) {
    CurrentSplit().Memo.assign(text);
    SplitMemo.assign(text);
}

void CQifTransaction::AddSplitAmount(std::string_view text) {
    CurrentSplit().Amount.assign(text);
    SplitAmount.assign(text);
}
