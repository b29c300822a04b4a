#pragma once
// One QIF record while it is filled and handed on. Every value is text,
// exactly as the file gave it.
#include "platform/cstring.h"

class CQifTransaction {
public:
    explicit CQifTransaction(const CString& account);
    virtual ~CQifTransaction() = default;

    void Reset();
    void AddAddressLine(const CString& text);
    CString GetAddressLine(int index) const;
    int GetAddressCount() const { return AddressCount; }

    static constexpr int kMaxAddressLines = 5;

    CString SplitAmount;
    CString SplitMemo;
    CString SplitCategory;
    CString Category;
    CString Address[kMaxAddressLines];
    CString Memo;
    CString Payee;
    CString Number;
    CString Cleared;
    CString Amount;
    CString Date;
    CString Account;
    int AddressCount = 0;
};
